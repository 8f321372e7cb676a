<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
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
</context>
</TS>
