<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Software-Update-Manager</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (Größe: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - Update-Manager</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>Alle Updates wurden erfolgreich installiert</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>Update nicht ignorieren</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>Update %1 wird heruntergeladen ...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>Update ignorieren</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>Ignoriert</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>Update &quot;%1&quot; wird installiert</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Software-Update-Manager</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>Es sind %1 neue Software-Updates verfügbar</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>Ein neues Software-Update ist verfügbar</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>Der Befehl kann nicht ausgeführt werden!</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>Update &apos;%1&apos; ist mit Fehler %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>Update &apos;%1&apos; wurde erfolgreich installiert</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>Update fehlgeschlagen:&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>Ihre Software ist auf dem neuesten Stand</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation> möchte Änderungen vornehmen.</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>Suche nach Nachrichten ...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>Suche nach Updates ...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>Update-Client starten</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>Nachrichten lesen</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>Neue Nachrichten sind verfügbar</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>Neue Updates sind verfügbar</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>Keine neuen Updates und Nachrichten verfügbar</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>Updates und Nachrichten sind verfügbar</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>&apos;%1&apos; kann nicht gestartet werden</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>Undefinierter Zustand</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - Update-Client</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>Update wird heruntergeladen ...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>Updates werden heruntergeladen</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>Initialisierung ...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>Update wird installiert ...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Details anzeigen</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>Update &apos;%1&apos; wurde unerwartet beendet</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>Update &apos;%1&apos; ist mit Fehler %2 fehlgeschlagen</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>Update &apos;%1&apos; wurde erfolgreich installiert</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>Fehler: Update &apos;%1&apos; konnte nicht gestartet werden</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>Update &apos;%1&apos; wird installiert</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>Ungültige Prüfsumme. Versuchen Sie es später erneut oder überprüfen Sie Ihre Internetverbindung.</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>Software-Update-Manager</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - Nachricht</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - Nachrichten</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>Wird geladen %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>Als gelesen markieren</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>Als gelesen markieren und schließen</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Jetzt nicht</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Jetzt nicht</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>Eine neue Nachricht ist verfügbar:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Möchten Sie diese Nachricht jetzt in Ihrem Standardbrowser lesen?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>Als gelesen markieren</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Jetzt nicht</translation>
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
        <translation> - Update-Client</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>Ein neues Software-Update ist verfügbar</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>Möchten Sie das Update jetzt herunterladen und installieren?</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>Details ausblenden</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>Update ignorieren</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Installieren</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Jetzt nicht</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Details anzeigen</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
</context>
</TS>
