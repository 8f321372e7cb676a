<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>CaptureDialogs</name>
    <message>
        <source>Gave up waiting after %1 s (--timeout)</source>
        <translation>Se dejó de esperar tras %1 s (--timeout)</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Captures one concept for every contract through the module&apos;s window, includes all, saves, and exits.</source>
        <translation>Captura un concepto para cada contrato a través de la ventana del módulo, asocia todos, guarda y termina.</translation>
    </message>
    <message>
        <source>The first letters of the concept&apos;s name.</source>
        <translation>Las primeras letras del nombre del concepto.</translation>
    </message>
    <message>
        <source>text</source>
        <translation>texto</translation>
    </message>
    <message>
        <source>The quantity or value.</source>
        <translation>La cantidad o el valor.</translation>
    </message>
    <message>
        <source>number</source>
        <translation>número</translation>
    </message>
    <message>
        <source>Save a picture of the window at the end.</source>
        <translation>Guardar una imagen de la ventana al final.</translation>
    </message>
    <message>
        <source>file</source>
        <translation>archivo</translation>
    </message>
    <message>
        <source>--concept TEXT and --amount NUMBER are needed</source>
        <translation>se necesitan --concept TEXTO y --amount NÚMERO</translation>
    </message>
    <message>
        <source>Give up any wait on the server after this many seconds (default 60).</source>
        <translation>Deja de esperar al servidor tras estos segundos (60 si no se indica).</translation>
    </message>
    <message>
        <source>seconds</source>
        <translation>segundos</translation>
    </message>
    <message>
        <source>What to do with novelties already saved for the same contract, concept and payment day: refuse (save nothing, exit 1), skip (save the others) or save (save them all). Default: refuse.</source>
        <translation>Qué hacer con las novedades ya guardadas para el mismo contrato, concepto y día de pago: refuse (no guardar nada, salida 1), skip (guardar las demás) o save (guardarlas todas). Por omisión: refuse.</translation>
    </message>
    <message>
        <source>--duplicates takes refuse, skip or save</source>
        <translation>--duplicates admite refuse, skip o save</translation>
    </message>
</context>
</TS>
