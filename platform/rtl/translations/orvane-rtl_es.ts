<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Conversions</name>
    <message>
        <source>&apos;%1&apos; is not a valid %2</source>
        <translation>&apos;%1&apos; no es válido como %2</translation>
    </message>
    <message>
        <source>floating point value</source>
        <translation>número decimal</translation>
    </message>
    <message>
        <source>date and time</source>
        <translation>fecha y hora</translation>
    </message>
    <message>
        <source>integer value</source>
        <translation>número entero</translation>
    </message>
    <message>
        <source>Could not convert variant of type (%1) into type (Integer)</source>
        <translation>No se pudo convertir la variante de tipo (%1) en el tipo (Entero)</translation>
    </message>
    <message>
        <source>Overflow while converting variant of type (Double) into type (Integer)</source>
        <translation>Desbordamiento al convertir la variante de tipo (Double) en el tipo (Entero)</translation>
    </message>
</context>
<context>
    <name>QCommandLineParser</name>
    <message>
        <source>Displays help on commandline options.</source>
        <translation>Muestra la ayuda de las opciones de la línea de órdenes.</translation>
    </message>
    <message>
        <source>Displays help including Qt specific options.</source>
        <translation>Muestra la ayuda con las opciones propias de Qt.</translation>
    </message>
</context>
</TS>
