<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it_IT">
<context>
    <name>Application</name>
    <message>
        <source>Initializing application...</source>
        <translation>Initializing application...</translation>
    </message>
    <message>
        <source>Initializing workspace...</source>
        <translation>Initializing workspace...</translation>
    </message>
    <message>
        <source>Cleaning cache...</source>
        <translation>Cleaning cache...</translation>
    </message>
    <message>
        <source>Loading localizations...</source>
        <translation>Loading localizations...</translation>
    </message>
    <message>
        <source>Preparing User Interface...</source>
        <translation>Preparing User Interface...</translation>
    </message>
    <message>
        <source>Initializing rendering...</source>
        <translation>Initializing rendering...</translation>
    </message>
    <message>
        <source>Initializing tools...</source>
        <translation>Initializing tools...</translation>
    </message>
    <message>
        <source>About to start...</source>
        <translation>About to start...</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Don't show this message again</source>
        <translation>Don't show this message again</translation>
    </message>
    <message>
        <source>Got it!</source>
        <translation>Got it!</translation>
    </message>
    <message>
        <source>%1 Project File</source>
        <translation>%1 Project File</translation>
    </message>
    <message>
        <source>Images | ( </source>
        <translation>Images | ( </translation>
    </message>
</context>
<context>
    <name>ProgressDialog</name>
    <message>
        <source>Task Progress</source>
        <translation>Task Progress</translation>
    </message>
    <message>
        <source>Global Progress</source>
        <translation>Global Progress</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Show Log</source>
        <translation>Show Log</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source> Task: </source>
        <translation> Task: </translation>
    </message>
    <message>
        <source>Do you really want to abort the process?</source>
        <translation>Do you really want to abort the process?</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>OpenGL 2.0 is not supported by your system.</source>
        <translation>OpenGL 2.0 is not supported by your system.</translation>
    </message>
    <message>
        <source>OpenGL 1.4 is not supported by your system.</source>
        <translation>OpenGL 1.4 is not supported by your system.</translation>
    </message>
    <message>
        <source>Session Restore</source>
        <translation>Session Restore</translation>
    </message>
    <message>
        <source>The previous session was terminated unexpectedly. Do you want to restore your previous session?</source>
        <translation>The previous session was terminated unexpectedly. Do you want to restore your previous session?</translation>
    </message>
</context>
<context>
    <name>ApplicationOptionsTab</name>
    <message>
        <source>Restart </source>
        <translation>Riavvia </translation>
    </message>
    <message>
        <source> to apply new language.</source>
        <translation> per applicare la nuova lingua.</translation>
    </message>
    <message>
        <source> to apply changes.</source>
        <translation> per applicare le modifiche.</translation>
    </message>
</context>
</TS>
