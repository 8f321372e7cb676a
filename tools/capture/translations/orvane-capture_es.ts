<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ReportLines</name>
    <message>
        <source>screenshot: %1</source>
        <translation>Imagen de la ventana: %1</translation>
    </message>
    <message>
        <source>could not write %1</source>
        <translation>No se pudo escribir %1</translation>
    </message>
    <message>
        <source>the window did not become active</source>
        <translation>La ventana no llegó a activarse</translation>
    </message>
    <message>
        <source>the embedded window is not a master form</source>
        <translation>La ventana incrustada no es un formulario maestro</translation>
    </message>
    <message>
        <source>the embedded window is not a capture window (no %1)</source>
        <translation>La ventana incrustada no es una ventana de captura (falta %1)</translation>
    </message>
    <message>
        <source>no concept the user may use begins with &quot;%1&quot;</source>
        <translation>Ningún concepto que el usuario pueda usar empieza por &quot;%1&quot;</translation>
    </message>
    <message>
        <source>possible concepts:</source>
        <translation>Conceptos posibles:</translation>
    </message>
    <message>
        <source>concept: %1</source>
        <translation>Concepto: %1</translation>
    </message>
    <message>
        <source>the concept takes neither a quantity nor a value</source>
        <translation>El concepto no admite ni cantidad ni valor</translation>
    </message>
    <message>
        <source>an unexpected dialog %1 was cancelled</source>
        <translation>Se canceló un diálogo inesperado: %1</translation>
    </message>
    <message>
        <source>the search dialog did not close on its keys</source>
        <translation>El diálogo de búsqueda no se cerró con sus teclas</translation>
    </message>
    <message>
        <source>the search dialog is not the one expected (no %1)</source>
        <translation>El diálogo de búsqueda no es el esperado (falta %1)</translation>
    </message>
    <message>
        <source>the search dialog did not take the search by name</source>
        <translation>El diálogo de búsqueda no tomó la búsqueda por nombre</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>(ninguno)</translation>
    </message>
    <message>
        <source>amount refused: %1</source>
        <translation>Importe rechazado: %1</translation>
    </message>
    <message>
        <source>the focus did not leave the amount, so its checks did not run</source>
        <translation>El foco no salió del importe, así que sus comprobaciones no se hicieron</translation>
    </message>
    <message>
        <source>include all: %1 s</source>
        <translation>Asociar todos: %1 s</translation>
    </message>
    <message>
        <source>saving</source>
        <translation>Guardando</translation>
    </message>
    <message>
        <source>save: %1 s</source>
        <translation>Guardar: %1 s</translation>
    </message>
    <message>
        <source>timing: include_all=%1 save=%2</source>
        <translation>Tiempos: asociar todos %1 s, guardar %2 s</translation>
    </message>
    <message>
        <source>%1 novelties saved</source>
        <translation>Novedades guardadas: %1</translation>
    </message>
    <message>
        <source>%1 contracts refused</source>
        <translation>Contratos rechazados: %1</translation>
    </message>
    <message>
        <source>include refused: %1</source>
        <translation>Asociación rechazada: %1</translation>
    </message>
    <message>
        <source>error: %1</source>
        <translation>Error: %1</translation>
    </message>
    <message>
        <source>the save command has no keys that reach it from the focused widget</source>
        <translation>La orden de guardar no tiene teclas que la alcancen desde el control con el foco</translation>
    </message>
    <message>
        <source>the save left novelties pending</source>
        <translation>El guardado dejó novedades pendientes</translation>
    </message>
    <message>
        <source>Gave up waiting after %1 s (--timeout)</source>
        <translation>Se dejó de esperar tras %1 s (--timeout)</translation>
    </message>
    <message>
        <source>a dialog nobody drives was cancelled: %1</source>
        <translation>Se canceló un diálogo que nadie atiende: %1</translation>
    </message>
    <message>
        <source>, %1 still pending</source>
        <translation>; siguen pendientes: %1</translation>
    </message>
    <message>
        <source>, %1 left out as already saved (%2)</source>
        <translation>; omitidas por estar ya guardadas: %1 (%2)</translation>
    </message>
    <message>
        <source>, already saved ones saved again as asked</source>
        <translation>; las ya guardadas se guardaron de nuevo, como se pidió</translation>
    </message>
    <message>
        <source>nothing saved: %1 (--duplicates=skip or save to go on)</source>
        <translation>No se guardó nada: %1 (--duplicates=skip o save para seguir)</translation>
    </message>
    <message>
        <source>earlier run: its save is in the database, %1 novelties</source>
        <translation>ejecución anterior: su grabación está en la base de datos, %1 novedades</translation>
    </message>
    <message>
        <source>earlier run: %1 novelties never saved, dropped</source>
        <translation>ejecución anterior: %1 novedades que nunca se guardaron, descartadas</translation>
    </message>
    <message>
        <source>earlier run: outcome unknown, %1 novelties may or may not be saved; nothing is sent until the server can tell</source>
        <translation>ejecución anterior: resultado desconocido, %1 novedades pueden haberse guardado o no; no se envía nada hasta que el servidor lo sepa</translation>
    </message>
    <message>
        <source>outcome unknown: %1 novelties may or may not be saved; run again to learn it</source>
        <translation>resultado desconocido: %1 novedades pueden haberse guardado o no; ejecute de nuevo para saberlo</translation>
    </message>
    <message>
        <source>the save&apos;s outcome was lost; saving again</source>
        <translation>se perdió el resultado de la grabación; se guarda otra vez</translation>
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
        <source>How the lines are printed: text, in the user&apos;s language (the default), or plain, in fixed English for scripts.</source>
        <translation>Cómo se escriben las líneas: text, en el idioma del usuario (si no se indica), o plain, en inglés fijo para scripts.</translation>
    </message>
    <message>
        <source>form</source>
        <translation>forma</translation>
    </message>
    <message>
        <source>--report takes text or plain, not %1</source>
        <translation>--report admite text o plain, no %1</translation>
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
