<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>Comprobar</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Administrador de actualizaciones de software</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (Tamaño: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - Administrador de actualizaciones</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>Todas las actualizaciones se han instalado correctamente</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>No ignorar la actualización</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>Descargando la actualización %1 ...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>Ignorar la actualización</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>Ignorada</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>Instalando la actualización &quot;%1&quot;</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Administrador de actualizaciones de software</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>Hay %1 nuevas actualizaciones de software disponibles</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>Hay una nueva actualización de software disponible</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>¡No se puede ejecutar el comando!</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>La actualización &apos;%1&apos; falló con el error %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>La actualización &apos;%1&apos; se instaló correctamente</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>Error en la actualización:&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>Su software está actualizado</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation> quiere realizar cambios.</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>Buscando mensajes ...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>Buscando actualizaciones ...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Cerrar</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>Iniciar el cliente de actualizaciones</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>Leer mensajes</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>Hay nuevos mensajes disponibles</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>Hay nuevas actualizaciones disponibles</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>No hay nuevas actualizaciones ni mensajes disponibles</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>Hay actualizaciones y mensajes disponibles</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>No se puede iniciar &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>Estado no definido</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - Cliente de actualizaciones</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Cancelar</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>Descargando la actualización ...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>Descargando actualizaciones</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>Inicializando ...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>Instalando la actualización ...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Mostrar detalles</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>La actualización &apos;%1&apos; se cerró inesperadamente</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>La actualización &apos;%1&apos; falló con el error %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>La actualización &apos;%1&apos; se instaló correctamente</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>Error: no se pudo iniciar la actualización &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>Instalando la actualización &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>Suma de comprobación no válida. Inténtelo de nuevo más tarde o compruebe su conexión a Internet.</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>Administrador de actualizaciones de software</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - Mensaje</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - Mensajes</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>Cargando %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>Marcar como leído</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>Marcar como leído y cerrar</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>Hay un nuevo mensaje disponible:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;¿Desea leer este mensaje ahora en su navegador predeterminado?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Sí</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>Marcar como leído</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>about:blank</source>
        <translation>about:blank</translation>
    </message>
</context>
<context>
    <name>UserNotofication</name>
    <message>
        <source> - Update Client</source>
        <translation> - Cliente de actualizaciones</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>Hay una nueva actualización de software disponible</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>¿Desea descargar e instalar la actualización ahora?</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>Ocultar detalles</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>Ignorar actualización</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Instalar</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Ahora no</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Mostrar detalles</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Tamaño</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Versión</translation>
    </message>
</context>
</TS>
