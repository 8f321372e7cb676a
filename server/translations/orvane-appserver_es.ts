<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AppServer</name>
    <message>
        <source>The application server has no provider named &quot;%1&quot;</source>
        <translation>El servidor de aplicaciones no tiene un proveedor llamado &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; does not take updates</source>
        <translation>El proveedor &quot;%1&quot; no admite cambios</translation>
    </message>
    <message>
        <source>The table %1 has no column %2</source>
        <translation>La tabla %1 no tiene la columna %2</translation>
    </message>
    <message>
        <source>row %1 of %2 (%3%4%5)</source>
        <translation>fila %1 de %2 (%3%4%5)</translation>
    </message>
    <message>
        <source>the row was not found: another user changed or deleted it</source>
        <translation>no se encontró la fila: otro usuario la cambió o la borró</translation>
    </message>
    <message>
        <source>No query text was sent to the provider &quot;%1&quot;</source>
        <translation>No se envió el texto de la consulta al proveedor &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Saving %1 failed: %2</source>
        <translation>Falló al guardar %1: %2</translation>
    </message>
    <message>
        <source>insert</source>
        <translation>inserción</translation>
    </message>
    <message>
        <source>modify</source>
        <translation>modificación</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>borrado</translation>
    </message>
    <message>
        <source>The save&apos;s token is not 32 hexadecimal digits</source>
        <translation>La marca de la grabación no tiene 32 dígitos hexadecimales</translation>
    </message>
    <message>
        <source>This save was settled before; nothing of it was written again</source>
        <translation>Esta grabación ya se había resuelto antes; no se volvió a escribir nada de ella</translation>
    </message>
    <message>
        <source>The connection to the database was lost at the commit, and the save is not in the database: %1</source>
        <translation>Se perdió la conexión con la base de datos al confirmar, y la grabación no está en la base de datos: %1</translation>
    </message>
    <message>
        <source>%1 (identification %2, saved by %3 on %4)</source>
        <translation>%1 (identificación %2, guardada por %3 el %4)</translation>
    </message>
    <message>
        <source>Novelties already saved for the same concept and payment day (%1): %2</source>
        <translation>Novedades ya guardadas del mismo concepto y día de pago (%1): %2</translation>
    </message>
    <message>
        <source>Contract %1 (identification %2): %3</source>
        <translation>Contrato %1 (identificación %2): %3</translation>
    </message>
    <message>
        <source>the prototype group %1 has no period code</source>
        <translation>el grupo de prototipos %1 no tiene código de periodo</translation>
    </message>
    <message>
        <source>the text &quot;%1&quot; is longer than the %2 characters of column %3</source>
        <translation>el texto &quot;%1&quot; tiene más de los %2 caracteres de la columna %3</translation>
    </message>
</context>
<context>
    <name>Authorization</name>
    <message>
        <source>The query has %1 placeholders and %2 values were sent</source>
        <translation>La consulta tiene %1 parámetros y se enviaron %2 valores</translation>
    </message>
    <message>
        <source>A session reads its own user only</source>
        <translation>Una sesión solo lee su propio usuario</translation>
    </message>
    <message>
        <source>The session works in company %1; company %2 was asked for</source>
        <translation>La sesión trabaja en la empresa %1; se pidió la empresa %2</translation>
    </message>
    <message>
        <source>unexpected &quot;%1&quot;</source>
        <translation>&quot;%1&quot; inesperado</translation>
    </message>
    <message>
        <source>a lone &quot;:&quot;</source>
        <translation>un &quot;:&quot; suelto</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is no column of %2</source>
        <translation>&quot;%1&quot; no es una columna de %2</translation>
    </message>
    <message>
        <source>an unclosed quote</source>
        <translation>una comilla sin cerrar</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not allowed</source>
        <translation>&quot;%1&quot; no está permitido</translation>
    </message>
    <message>
        <source>expected %1</source>
        <translation>se esperaba %1</translation>
    </message>
    <message>
        <source>expected &quot;%1&quot;</source>
        <translation>se esperaba &quot;%1&quot;</translation>
    </message>
    <message>
        <source>expected a parameter and found &quot;%1&quot;</source>
        <translation>se esperaba un parámetro y se encontró &quot;%1&quot;</translation>
    </message>
    <message>
        <source>nested too deep</source>
        <translation>anidada a demasiada profundidad</translation>
    </message>
    <message>
        <source>expected a column of the master and found &quot;%1&quot;</source>
        <translation>se esperaba una columna de la consulta maestra y se encontró &quot;%1&quot;</translation>
    </message>
    <message>
        <source>LIKE escapes with &apos;\&apos; only</source>
        <translation>LIKE solo escapa con &apos;\&apos;</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not allowed here</source>
        <translation>&quot;%1&quot; no está permitido aquí</translation>
    </message>
    <message>
        <source>the text is not the master&apos;s, restricted to the company</source>
        <translation>el texto no es el de la consulta maestra restringida a la empresa</translation>
    </message>
    <message>
        <source>the condition does not end</source>
        <translation>la condición no termina</translation>
    </message>
    <message>
        <source>the condition does not follow the company</source>
        <translation>la condición no sigue a la empresa</translation>
    </message>
    <message>
        <source>the text goes on after the condition</source>
        <translation>el texto continúa después de la condición</translation>
    </message>
    <message>
        <source>Row %1: the session works in company %2, not in this row&apos;s</source>
        <translation>Fila %1: la sesión trabaja en la empresa %2, no en la de esta fila</translation>
    </message>
    <message>
        <source>Row %1: the user %2 may not capture the concept %3</source>
        <translation>Fila %1: el usuario %2 no puede capturar el concepto %3</translation>
    </message>
    <message>
        <source>the master has no table</source>
        <translation>la consulta maestra no tiene tabla</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; runs a query of its own and takes no text</source>
        <translation>El proveedor &quot;%1&quot; ejecuta su propia consulta y no recibe texto</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; does not answer this text</source>
        <translation>El proveedor &quot;%1&quot; no responde este texto</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; does not answer this text: %2</source>
        <translation>El proveedor &quot;%1&quot; no responde este texto: %2</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; takes no changes</source>
        <translation>El proveedor &quot;%1&quot; no recibe cambios</translation>
    </message>
    <message>
        <source>The change names the column %1 twice</source>
        <translation>El cambio nombra dos veces la columna %1</translation>
    </message>
    <message>
        <source>The provider &quot;%1&quot; does not take this change (row %2)</source>
        <translation>El proveedor &quot;%1&quot; no acepta este cambio (fila %2)</translation>
    </message>
    <message>
        <source>Row %1: the change names no act_usua</source>
        <translation>Fila %1: el cambio no nombra act_usua</translation>
    </message>
    <message>
        <source>Row %1: act_usua names %2, not the session&apos;s user %3</source>
        <translation>Fila %1: act_usua nombra a %2, no al usuario de la sesión %3</translation>
    </message>
</context>
<context>
    <name>Backend</name>
    <message>
        <source>Unknown database protocol &quot;%1&quot;: use &quot;sqlite&quot; or &quot;postgresql&quot;</source>
        <translation>Protocolo de base de datos desconocido &quot;%1&quot;: use &quot;sqlite&quot; o &quot;postgresql&quot;</translation>
    </message>
    <message>
        <source>%1 has no roles: who may read or write the database is decided by the permissions of its file</source>
        <translation>%1 no tiene roles: quién puede leer o escribir la base de datos lo deciden los permisos de su archivo</translation>
    </message>
</context>
<context>
    <name>Password</name>
    <message>
        <source>The cryptography library could not be initialised</source>
        <translation>No se pudo iniciar la biblioteca criptográfica</translation>
    </message>
    <message>
        <source>Not enough memory to hash the password</source>
        <translation>No hay memoria suficiente para calcular el hash de la contraseña</translation>
    </message>
</context>
<context>
    <name>PostgresBackend</name>
    <message>
        <source>Cannot connect to PostgreSQL: %1</source>
        <translation>No se puede conectar con PostgreSQL: %1</translation>
    </message>
    <message>
        <source>The connection to PostgreSQL was lost during the transaction, which the server rolled back: %1</source>
        <translation>Se perdió la conexión con PostgreSQL durante la transacción, que el servidor deshizo: %1</translation>
    </message>
    <message>
        <source>Cannot reconnect to PostgreSQL: %1</source>
        <translation>No se puede volver a conectar con PostgreSQL: %1</translation>
    </message>
    <message>
        <source>The transaction had failed; the server rolled it back</source>
        <translation>La transacción había fallado; el servidor la deshizo</translation>
    </message>
    <message>
        <source>The connection to PostgreSQL was lost at the commit, and whether the transaction committed could not be learned: %1</source>
        <translation>Se perdió la conexión con PostgreSQL al confirmar, y no se pudo saber si la transacción se confirmó: %1</translation>
    </message>
    <message>
        <source>There is no role &quot;%1&quot;</source>
        <translation>No existe el rol &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The role &quot;%1&quot; owns the tables or is the role connected; give the rights to another role</source>
        <translation>El rol &quot;%1&quot; es el dueño de las tablas o el rol con el que se conectó; dé los permisos a otro rol</translation>
    </message>
    <message>
        <source>Cannot set up the PostgreSQL session: %1</source>
        <translation>No se pudo preparar la sesión de PostgreSQL: %1</translation>
    </message>
    <message>
        <source>The server did not answer the cancel; the connection was closed</source>
        <translation>El servidor no respondió a la cancelación; se cerró la conexión</translation>
    </message>
    <message>
        <source>The server did not answer in %1 s; the connection was closed</source>
        <translation>El servidor no respondió en %1 s; se cerró la conexión</translation>
    </message>
    <message>
        <source>program %1</source>
        <translation>programa %1</translation>
    </message>
    <message>
        <source>from %1</source>
        <translation>desde %1</translation>
    </message>
    <message>
        <source>since %1</source>
        <translation>desde las %1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Cancelado</translation>
    </message>
    <message>
        <source>The session could not be set up again</source>
        <translation>No se pudo preparar de nuevo la sesión</translation>
    </message>
    <message>
        <source>The wait for the answer was cancelled</source>
        <translation>Se canceló la espera de la respuesta</translation>
    </message>
</context>
<context>
    <name>Schema</name>
    <message>
        <source>The database holds no schema to upgrade; make one with &quot;orvane-db create&quot;</source>
        <translation>La base de datos no tiene un esquema que actualizar; créelo con &quot;orvane-db create&quot;</translation>
    </message>
    <message>
        <source>The database&apos;s schema is version %1, newer than version %2 that this program knows, which cannot upgrade it: use the program of that version</source>
        <translation>El esquema de la base de datos es de la versión %1, más nueva que la versión %2 que conoce este programa, que no puede actualizarla: use el programa de esa versión</translation>
    </message>
</context>
<context>
    <name>ServerAddress</name>
    <message>
        <source>The server %1 is not host[:port] or [IPv6 address][:port]</source>
        <translation>El servidor %1 no tiene la forma servidor[:puerto] ni [dirección IPv6][:puerto]</translation>
    </message>
</context>
<context>
    <name>SqlValues</name>
    <message>
        <source>a smallint (-32768 to 32767)</source>
        <translation>un entero corto (de -32768 a 32767)</translation>
    </message>
    <message>
        <source>an integer (-2147483648 to 2147483647)</source>
        <translation>un entero (de -2147483648 a 2147483647)</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>un número</translation>
    </message>
    <message>
        <source>a date-time from year 0 to 9999</source>
        <translation>una fecha y hora del año 0 al 9999</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>un texto</translation>
    </message>
    <message>
        <source>Reading &quot;%1&quot;: row %2, column %3 holds &quot;%4&quot;, which is not %5</source>
        <translation>Al leer &quot;%1&quot;: la fila %2, columna %3, tiene &quot;%4&quot;, que no es %5</translation>
    </message>
    <message>
        <source>A parameter of type %1 cannot be sent to the database</source>
        <translation>Un parámetro de tipo %1 no se puede enviar a la base de datos</translation>
    </message>
</context>
<context>
    <name>SqliteBackend</name>
    <message>
        <source>No SQLite database file was given</source>
        <translation>No se indicó el archivo de la base de datos SQLite</translation>
    </message>
    <message>
        <source>The SQLite database file %1 does not exist</source>
        <translation>El archivo de base de datos SQLite %1 no existe</translation>
    </message>
    <message>
        <source>%1 is not a SQLite database; it was left untouched</source>
        <translation>%1 no es una base de datos SQLite; se dejó como estaba</translation>
    </message>
    <message>
        <source>Cannot open %1: %2</source>
        <translation>No se puede abrir %1: %2</translation>
    </message>
    <message>
        <source>The query text holds no statement</source>
        <translation>El texto de la consulta no tiene ninguna sentencia</translation>
    </message>
    <message>
        <source>The query text holds more than one statement</source>
        <translation>El texto de la consulta tiene más de una sentencia</translation>
    </message>
    <message>
        <source>The query expects %1 parameters and %2 were given</source>
        <translation>La consulta espera %1 parámetros y se dieron %2</translation>
    </message>
    <message>
        <source>Parameter %1</source>
        <translation>Parámetro %1</translation>
    </message>
    <message>
        <source>Cancelled</source>
        <translation>Cancelado</translation>
    </message>
</context>
</TS>
