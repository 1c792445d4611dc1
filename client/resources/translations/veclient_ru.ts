<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>Проверить</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Диспетчер обновлений программ</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (Размер: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - Диспетчер обновлений</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>Все обновления успешно установлены</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>Не игнорировать обновление</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>Загрузка обновления %1 ...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>Игнорировать обновление</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>Игнорируется</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>Установка обновления «%1»</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>Диспетчер обновлений программ</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>Доступно новых обновлений программ: %1</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>Доступно новое обновление программы</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>Не удалось выполнить команду!</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>Обновление &apos;%1&apos; завершилось с ошибкой %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>Обновление &apos;%1&apos; успешно установлено</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>Ошибка обновления:&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>Ваши программы обновлены до последней версии</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation> хочет внести изменения.</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>Проверка сообщений ...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>Проверка обновлений ...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>Запустить клиент обновлений</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>Прочитать сообщения</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>Доступны новые сообщения</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>Доступны новые обновления</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>Новых обновлений и сообщений нет</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>Доступны обновления и сообщения</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>Не удалось запустить &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>Неопределённое состояние</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - Клиент обновлений</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Отмена</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>Загрузка обновления ...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>Загрузка обновлений</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>Инициализация ...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>Установка обновления ...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>Показать подробности</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>Обновление &apos;%1&apos; неожиданно завершилось</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>Обновление &apos;%1&apos; завершилось с ошибкой %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>Обновление &apos;%1&apos; успешно установлено</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>Ошибка: не удалось запустить обновление &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>Установка обновления &apos;%1&apos;</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>Неверная контрольная сумма. Повторите попытку позже или проверьте подключение к Интернету.</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>Диспетчер обновлений программ</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - Сообщение</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - Сообщения</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>Загрузка %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>Отметить как прочитанное</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>Отметить как прочитанное и закрыть</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>Доступно новое сообщение:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Прочитать это сообщение в браузере по умолчанию сейчас?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>Отметить как прочитанное</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Не сейчас</translation>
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
        <translation> - Клиент обновлений</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>Доступно новое обновление программы</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>Загрузить и установить обновление сейчас?</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>Скрыть подробности</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>Игнорировать обновление</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>Установить</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Название</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>Не сейчас</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>Показать подробности</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Версия</translation>
    </message>
</context>
</TS>
