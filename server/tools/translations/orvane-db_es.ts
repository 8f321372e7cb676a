<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>DemoData</name>
    <message>
        <source>A user code has 1 to 8 characters: &quot;%1&quot;</source>
        <translation>El código de usuario tiene de 1 a 8 caracteres: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>A user name has at most 40 characters; &quot;%1&quot; has %2</source>
        <translation>El nombre de usuario tiene como máximo 40 caracteres; &quot;%1&quot; tiene %2</translation>
    </message>
    <message>
        <source>A user type is one character: &quot;%1&quot;</source>
        <translation>El tipo de usuario es un solo carácter: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>The password of %1 is empty</source>
        <translation>La contraseña de %1 está vacía</translation>
    </message>
    <message>
        <source>The user %1 exists already</source>
        <translation>El usuario %1 ya existe</translation>
    </message>
    <message>
        <source>The database holds company %1 (&quot;%2&quot;) already: it has been seeded before</source>
        <translation>La base de datos ya tiene la empresa %1 (&quot;%2&quot;): ya se le cargaron los datos de demostración</translation>
    </message>
    <message>
        <source>A generated company needs at least one contract</source>
        <translation>Una empresa generada necesita al menos un contrato</translation>
    </message>
</context>
<context>
    <name>orvane-db</name>
    <message>
        <source>create every table, at the current schema version</source>
        <translation>crea todas las tablas, en la versión actual del esquema</translation>
    </message>
    <message>
        <source>bring an older schema to the current version, keeping its rows</source>
        <translation>lleva un esquema anterior a la versión actual, conservando sus filas</translation>
    </message>
    <message>
        <source>add the two demo companies and the demo users</source>
        <translation>agrega las dos empresas y los usuarios de demostración</translation>
    </message>
    <message>
        <source>add a user; the password is asked on the terminal
or read as one line from standard input</source>
        <translation>agrega un usuario; la contraseña se pide en la terminal
o se lee como una línea de la entrada estándar</translation>
    </message>
    <message>
        <source>add a large company for benchmarks</source>
        <translation>agrega una empresa grande para las pruebas de rendimiento</translation>
    </message>
    <message>
        <source>print the schema version and the rows of each table</source>
        <translation>muestra la versión del esquema y las filas de cada tabla</translation>
    </message>
    <message>
        <source>Creates, upgrades, seeds and inspects the capture&apos;s database.</source>
        <translation>Crea, actualiza, puebla con datos de demostración y examina la base de datos de la captura.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Órdenes:</translation>
    </message>
    <message>
        <source>DB is a PostgreSQL database when it is a libpq connection string
(&quot;host=db.example dbname=nomina user=nomina_admin&quot;), a service of the
service file written &quot;service=nomina&quot;, a URI (&quot;postgresql://db.example/nomina&quot;),
or any alias after --protocol postgresql (&quot;--protocol postgresql nomina&quot; is the
service nomina, as the host&apos;s --alias takes it). Anything else is a SQLite file:
a path, or a &quot;file:&quot; URI. Passwords come from libpq&apos;s password or service file,
never from the command line.</source>
        <translation>DB es una base de datos PostgreSQL cuando es una cadena de conexión de libpq
(&quot;host=db.example dbname=nomina user=nomina_admin&quot;), un servicio del archivo de
servicios escrito &quot;service=nomina&quot;, un URI (&quot;postgresql://db.example/nomina&quot;), o
cualquier alias tras --protocol postgresql (&quot;--protocol postgresql nomina&quot; es el
servicio nomina, como lo toma el --alias del host). Cualquier otra cosa es un archivo
SQLite: una ruta o un URI &quot;file:&quot;. Las contraseñas vienen del archivo de contraseñas
o del de servicios de libpq, nunca de la línea de órdenes.</translation>
    </message>
    <message>
        <source>There is no SQLite file %1; for the PostgreSQL service %1 write service=%1 or add --protocol postgresql</source>
        <translation>No existe el archivo SQLite %1; para el servicio de PostgreSQL %1 escriba service=%1 o agregue --protocol postgresql</translation>
    </message>
    <message>
        <source>The database holds no schema: make it with orvane-db create</source>
        <translation>La base de datos no tiene esquema: créelo con orvane-db create</translation>
    </message>
    <message>
        <source>The database&apos;s schema is version %1; bring it to version %2 with orvane-db upgrade first</source>
        <translation>El esquema de la base de datos es de la versión %1; llévelo primero a la versión %2 con orvane-db upgrade</translation>
    </message>
    <message>
        <source>The database&apos;s schema is version %1, newer than version %2 that this orvane-db knows</source>
        <translation>El esquema de la base de datos es de la versión %1, más nueva que la versión %2 que conoce este orvane-db</translation>
    </message>
    <message>
        <source>No schema: make it with orvane-db create</source>
        <translation>Sin esquema: créelo con orvane-db create</translation>
    </message>
    <message>
        <source>Schema version %1, older than %2: bring it up to date with orvane-db upgrade</source>
        <translation>Esquema de la versión %1, anterior a la %2: actualícelo con orvane-db upgrade</translation>
    </message>
    <message>
        <source>Schema version %1, newer than %2 that this orvane-db knows</source>
        <translation>Esquema de la versión %1, más nueva que la %2 que conoce este orvane-db</translation>
    </message>
    <message>
        <source>Schema version %1 (current)</source>
        <translation>Esquema de la versión %1 (la actual)</translation>
    </message>
    <message>
        <source>The settings file %1 does not exist</source>
        <translation>El archivo de configuración %1 no existe</translation>
    </message>
    <message>
        <source>The settings file %1 gives no password for %2</source>
        <translation>El archivo de configuración %1 no da la contraseña de %2</translation>
    </message>
    <message>
        <source>The settings file %1 names no users</source>
        <translation>El archivo de configuración %1 no nombra ningún usuario</translation>
    </message>
    <message>
        <source>No password was given</source>
        <translation>No se dio ninguna contraseña</translation>
    </message>
    <message>
        <source>Password for %1: </source>
        <translation>Contraseña de %1: </translation>
    </message>
    <message>
        <source>Again: </source>
        <translation>Repítala: </translation>
    </message>
    <message>
        <source>The two passwords differ</source>
        <translation>Las dos contraseñas no coinciden</translation>
    </message>
    <message>
        <source>Unknown command &quot;%1&quot;</source>
        <translation>Orden desconocida &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Usage: %1</source>
        <translation>Uso: %1</translation>
    </message>
    <message>
        <source>%1 takes no --%2</source>
        <translation>%1 no admite --%2</translation>
    </message>
    <message>
        <source>%1 needs --contracts N, a whole number of at least 1</source>
        <translation>%1 necesita --contracts N, un número entero de 1 o más</translation>
    </message>
    <message>
        <source>--protocol is sqlite or postgresql, not &quot;%1&quot;</source>
        <translation>--protocol es sqlite o postgresql, no &quot;%1&quot;</translation>
    </message>
    <message>
        <source>No command was given</source>
        <translation>No se dio ninguna orden</translation>
    </message>
    <message>
        <source>The database already holds tables; create needs an empty database (an older schema is brought up to date by orvane-db upgrade)</source>
        <translation>La base de datos ya tiene tablas; create necesita una base de datos vacía (un esquema anterior se actualiza con orvane-db upgrade)</translation>
    </message>
    <message>
        <source>Created %1 tables in %2, schema version %3</source>
        <translation>Se crearon %1 tablas en %2, versión %3 del esquema</translation>
    </message>
    <message>
        <source>The schema is at version %1 already; nothing was changed</source>
        <translation>El esquema ya está en la versión %1; no se cambió nada</translation>
    </message>
    <message>
        <source>Upgraded the schema from version %1 to version %2</source>
        <translation>Se actualizó el esquema de la versión %1 a la versión %2</translation>
    </message>
    <message>
        <source>The role %1 may now read the capture&apos;s tables and write its novelties</source>
        <translation>El rol %1 ya puede leer las tablas de la captura y escribir sus novedades</translation>
    </message>
    <message>
        <source>The role %1 may now do what orvane-server does: read the capture&apos;s tables, write its novelties and keep its sessions</source>
        <translation>El rol %1 ya puede hacer lo que hace orvane-server: leer las tablas de la captura, escribir sus novedades y llevar sus sesiones</translation>
    </message>
    <message>
        <source>grant: the rights of orvane-server&apos;s role</source>
        <translation>grant: los derechos del rol de orvane-server</translation>
    </message>
    <message>
        <source>Added user %1</source>
        <translation>Se agregó el usuario %1</translation>
    </message>
    <message>
        <source>sqlite or postgresql: how DB is read (else from its form)</source>
        <translation>sqlite o postgresql: cómo se lee DB (si no, por su forma)</translation>
    </message>
    <message>
        <source>the demo users&apos; settings file (seed-demo, generate)</source>
        <translation>el archivo de configuración de los usuarios de demostración (seed-demo, generate)</translation>
    </message>
    <message>
        <source>how many contracts generate makes</source>
        <translation>cuántos contratos crea generate</translation>
    </message>
    <message>
        <source>what to do (see Commands above)</source>
        <translation>qué hacer (vea Órdenes arriba)</translation>
    </message>
    <message>
        <source>the database</source>
        <translation>la base de datos</translation>
    </message>
    <message>
        <source>Try orvane-db --help.</source>
        <translation>Pruebe orvane-db --help.</translation>
    </message>
    <message>
        <source>command</source>
        <translation>orden</translation>
    </message>
    <message>
        <source>Cannot make the folder for %1: %2</source>
        <translation>No se pudo crear la carpeta de %1: %2</translation>
    </message>
    <message>
        <source>warning: %1 has mode %2, so other users of this machine may read its salaries and password hashes; make it private with chmod 600 %1</source>
        <translation>aviso: %1 tiene el modo %2, así que otros usuarios de esta máquina pueden leer sus salarios y los hashes de las contraseñas; hágalo privado con chmod 600 %1</translation>
    </message>
    <message>
        <source>give a PostgreSQL role what the capture reads and writes, but not the
password hashes nor the failed logins (no login goes through it);
with --server, what orvane-server needs</source>
        <translation>da a un rol de PostgreSQL lo que la captura lee y escribe, pero no los
hashes de las contraseñas ni los inicios de sesión fallidos (nadie inicia sesión con él);
con --server, lo que necesita orvane-server</translation>
    </message>
</context>
</TS>
