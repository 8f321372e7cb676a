<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>HostApplication</name>
    <message>
        <source>There is no display to open the window on (DISPLAY is not set); start it in a graphical session</source>
        <translation>No hay pantalla en la que abrir la ventana (DISPLAY no está definida); inícielo en una sesión gráfica</translation>
    </message>
    <message>
        <source>Unexpected argument: %1</source>
        <translation>Argumento inesperado: %1</translation>
    </message>
    <message>
        <source>Try %1 --help.</source>
        <translation>Pruebe %1 --help.</translation>
    </message>
</context>
<context>
    <name>HostSession</name>
    <message>
        <source>The module to load.</source>
        <translation>El módulo que se carga.</translation>
    </message>
    <message>
        <source>path</source>
        <translation>ruta</translation>
    </message>
    <message>
        <source>sqlite, postgresql or orvane (default: sqlite).</source>
        <translation>sqlite, postgresql u orvane (por omisión: sqlite).</translation>
    </message>
    <message>
        <source>name</source>
        <translation>nombre</translation>
    </message>
    <message>
        <source>The SQLite file, or a libpq connection string or service name (default: demo.db in the data folder).</source>
        <translation>El archivo SQLite, o una cadena de conexión de libpq o un nombre de servicio (por omisión: demo.db en la carpeta de datos).</translation>
    </message>
    <message>
        <source>alias</source>
        <translation>alias</translation>
    </message>
    <message>
        <source>PostgreSQL host[:port]; with --protocol orvane, the application servers as HOST:PORT[,HOST:PORT...].</source>
        <translation>Servidor de PostgreSQL: servidor[:puerto]; con --protocol orvane, los servidores de aplicaciones como SERVIDOR:PUERTO[,SERVIDOR:PUERTO...].</translation>
    </message>
    <message>
        <source>With --protocol orvane: the CA certificate that signed the server&apos;s.</source>
        <translation>Con --protocol orvane: el certificado de la autoridad que firmó el del servidor.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>archivo</translation>
    </message>
    <message>
        <source>host</source>
        <translation>servidor</translation>
    </message>
    <message>
        <source>User code.</source>
        <translation>Código del usuario.</translation>
    </message>
    <message>
        <source>code</source>
        <translation>código</translation>
    </message>
    <message>
        <source>Company code (default: 1).</source>
        <translation>Código de la empresa (por omisión: 1).</translation>
    </message>
    <message>
        <source>Filter parameters for the module.</source>
        <translation>Parámetros de filtro para el módulo.</translation>
    </message>
    <message>
        <source>text</source>
        <translation>texto</translation>
    </message>
    <message>
        <source>Locale such as es_CO (default: the system&apos;s).</source>
        <translation>Configuración regional, como es_CO (por omisión: la del sistema).</translation>
    </message>
    <message>
        <source>Read the password as one line from standard input.</source>
        <translation>Leer la contraseña como una línea de la entrada estándar.</translation>
    </message>
    <message>
        <source>The connection profile that fills what the other options leave out and keeps them (default: the last one used).</source>
        <translation>El perfil de conexión que completa lo que las demás opciones no dicen y las guarda (por omisión: el último usado).</translation>
    </message>
    <message>
        <source>the password is read from standard input: give --password-stdin</source>
        <translation>la contraseña se lee de la entrada estándar: indique --password-stdin</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no profile name: it is empty or holds / or \</source>
        <translation>&quot;%1&quot; no es un nombre de perfil: está vacío o contiene / o \</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Loads a capture module of the payroll suite and embeds its window.</source>
        <translation>Carga un módulo de captura de la suite de nómina e incrusta su ventana.</translation>
    </message>
    <message>
        <source>Load, resize, and close again; prints what it did.</source>
        <translation>Cargar, cambiar el tamaño y cerrar de nuevo; escribe lo que hizo.</translation>
    </message>
    <message>
        <source>With --smoke: save a picture of the window.</source>
        <translation>Con --smoke: guardar una imagen de la ventana.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>archivo</translation>
    </message>
</context>
</TS>
