<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>检查</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>软件更新管理器</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (大小: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - 更新管理器</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>所有更新均已成功安装</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>不忽略更新</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>正在下载更新 %1 ...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>忽略更新</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>已忽略</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>正在安装更新“%1”</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>软件更新管理器</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>有 %1 个新的软件更新可用</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>有一个新的软件更新可用</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>无法执行该命令！</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>更新“%1”失败，错误代码 %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>更新“%1”已成功安装</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>更新失败：&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>您的软件已是最新版本</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation> 想要进行更改。</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>正在检查消息 ...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>正在检查更新 ...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>关闭</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>启动更新客户端</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>阅读消息</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>有新消息</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>有新的更新可用</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>没有新的更新和消息</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>有可用的更新和消息</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>无法启动“%1”</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>未定义状态</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - 更新客户端</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>取消(&amp;C)</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>正在下载更新 ...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>下载更新</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>正在初始化 ...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>正在安装更新 ...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>显示详细信息</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>更新“%1”意外关闭</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>更新“%1”失败，错误代码 %2</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>更新“%1”已成功安装</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>错误：更新“%1”启动失败</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>正在安装更新“%1”</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>校验和无效。请稍后重试，或检查您的互联网连接。</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>软件更新管理器</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - 消息</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - 消息列表</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>正在加载 %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>标记为已读</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>标记为已读并关闭</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>有一条新消息：&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;是否立即在默认浏览器中阅读此消息？</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>是</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>标记为已读</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>以后再说</translation>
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
        <translation> - 更新客户端</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>有新的软件更新可用</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>是否立即下载并安装此更新？</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>隐藏详细信息</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>忽略更新</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>安装</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名称</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>以后再说</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>显示详细信息</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>大小</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>版本</translation>
    </message>
</context>
</TS>
