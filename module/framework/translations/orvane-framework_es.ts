<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ClientDataSet</name>
    <message>
        <source>Cannot add the field &apos;%1&apos; to an open dataset</source>
        <translation>No se puede agregar el campo &apos;%1&apos; a un conjunto de datos abierto</translation>
    </message>
    <message>
        <source>Duplicate field name &apos;%1&apos;</source>
        <translation>Nombre de campo repetido &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; not found</source>
        <translation>No se encontró el campo &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Cannot perform this operation on a closed dataset</source>
        <translation>No se puede hacer esta operación en un conjunto de datos cerrado</translation>
    </message>
    <message>
        <source>No remote server is set</source>
        <translation>No hay un servidor remoto asignado</translation>
    </message>
    <message>
        <source>Must apply updates before refreshing data</source>
        <translation>Hay que aplicar los cambios antes de refrescar los datos</translation>
    </message>
    <message>
        <source>Record not found</source>
        <translation>No se encontró el registro</translation>
    </message>
    <message>
        <source>The calculated field &apos;%1&apos; is set only while its row is calculated</source>
        <translation>El campo calculado &apos;%1&apos; solo se asigna mientras se calcula su fila</translation>
    </message>
    <message>
        <source>Dataset not in edit or insert mode</source>
        <translation>El conjunto de datos no está en modo de edición ni de inserción</translation>
    </message>
    <message>
        <source>Cannot perform this operation on an empty dataset</source>
        <translation>No se puede hacer esta operación en un conjunto de datos vacío</translation>
    </message>
    <message>
        <source>The row being inserted is unfinished</source>
        <translation>La fila que se está insertando no está terminada</translation>
    </message>
    <message>
        <source>Field &apos;%1&apos; must have a value</source>
        <translation>El campo &apos;%1&apos; debe tener un valor</translation>
    </message>
    <message>
        <source>No key fields were given</source>
        <translation>No se indicaron campos clave</translation>
    </message>
    <message>
        <source>%1 key values were given for %2 key fields</source>
        <translation>Se dieron %1 valores clave para %2 campos clave</translation>
    </message>
    <message>
        <source>The changes to restore are not of this dataset&apos;s columns</source>
        <translation>Los cambios que se quieren recuperar no son de las columnas de este conjunto de datos</translation>
    </message>
</context>
<context>
    <name>DCOMConnection</name>
    <message>
        <source>Not connected to the application server</source>
        <translation>No hay conexión con el servidor de aplicaciones</translation>
    </message>
</context>
<context>
    <name>Field</name>
    <message>
        <source>&apos;%1&apos; is not a valid value for field &apos;%2&apos;</source>
        <translation>&apos;%1&apos; no es un valor válido para el campo &apos;%2&apos;</translation>
    </message>
    <message>
        <source>%1 is not a valid value for field &apos;%2&apos;. The allowed range is %3 to %4</source>
        <translation>%1 no es un valor válido para el campo &apos;%2&apos;. El rango permitido es de %3 a %4</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is longer than the %2 characters of field &apos;%3&apos;</source>
        <translation>&apos;%1&apos; tiene más de los %2 caracteres del campo &apos;%3&apos;</translation>
    </message>
</context>
<context>
    <name>Grid</name>
    <message>
        <source>&apos;%1&apos; is not a valid value for column &apos;%2&apos;</source>
        <translation>&apos;%1&apos; no es un valor válido para la columna &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>Params</name>
    <message>
        <source>%1: List index out of bounds (%2)</source>
        <translation>%1: Índice de la lista fuera de los límites (%2)</translation>
    </message>
    <message>
        <source>%1: Parameter &apos;%2&apos; not found</source>
        <translation>%1: No se encontró el parámetro &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>Qbe</name>
    <message>
        <source>The calculated field &apos;%1&apos; cannot be queried</source>
        <translation>El campo calculado &apos;%1&apos; no se puede consultar</translation>
    </message>
    <message>
        <source>&apos;%1&apos; is not a valid value for &apos;%2&apos;</source>
        <translation>&apos;%1&apos; no es un valor válido para &apos;%2&apos;</translation>
    </message>
    <message>
        <source>The previous query is still applied.</source>
        <translation>Sigue aplicada la consulta anterior.</translation>
    </message>
</context>
</TS>
