<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AppService</name>
    <message>
        <source>The client cancelled the save</source>
        <translation>El cliente canceló la grabación</translation>
    </message>
    <message>
        <source>Every database connection of the server is busy</source>
        <translation>Todas las conexiones del servidor con la base de datos están ocupadas</translation>
    </message>
    <message>
        <source>No session, or one that has ended or expired: log in again</source>
        <translation>No hay sesión, o la sesión terminó o venció: inicie sesión de nuevo</translation>
    </message>
</context>
<context>
    <name>RemoteTransport</name>
    <message>
        <source>No answer was asked for ahead</source>
        <translation>No se pidió ninguna respuesta por adelantado</translation>
    </message>
    <message>
        <source>The call to the application server was cancelled</source>
        <translation>Se canceló la llamada al servidor de aplicaciones</translation>
    </message>
    <message>
        <source>The application server at %1 does not answer: %2</source>
        <translation>El servidor de aplicaciones en %1 no responde: %2</translation>
    </message>
    <message>
        <source>The application server took too long to answer; nothing more is known of the call</source>
        <translation>El servidor de aplicaciones tardó demasiado en responder; no se sabe nada más de la llamada</translation>
    </message>
    <message>
        <source>The session is not valid: %1</source>
        <translation>La sesión no es válida: %1</translation>
    </message>
    <message>
        <source>No application server was given: --server HOST:PORT</source>
        <translation>No se indicó ningún servidor de aplicaciones: --server HOST:PUERTO</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not HOST:PORT</source>
        <translation>&quot;%1&quot; no es HOST:PUERTO</translation>
    </message>
    <message>
        <source>The application server %1 is on another machine: give its CA certificate (--ca FILE), the password does not cross a network in the clear</source>
        <translation>El servidor de aplicaciones %1 está en otra máquina: indique el certificado de su CA (--ca ARCHIVO); la contraseña no cruza una red sin cifrar</translation>
    </message>
    <message>
        <source>The CA certificate %1 cannot be read: %2</source>
        <translation>No se puede leer el certificado de CA %1: %2</translation>
    </message>
    <message>
        <source>The application server left a question unanswered</source>
        <translation>El servidor de aplicaciones dejó una consulta sin respuesta</translation>
    </message>
</context>
</TS>
