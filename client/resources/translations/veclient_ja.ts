<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>確認</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>ソフトウェア更新マネージャー</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (サイズ: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - 更新マネージャー</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>すべての更新プログラムが正常にインストールされました</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>更新プログラムを無視しない</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>更新プログラム %1 をダウンロードしています...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>更新プログラムを無視</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>無視済み</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>更新プログラム「%1」をインストールしています</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>ソフトウェア更新マネージャー</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>%1 件の新しいソフトウェア更新プログラムがあります</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>新しいソフトウェア更新プログラムがあります</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>コマンドを実行できません！</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>更新プログラム &apos;%1&apos; はエラー %2 で失敗しました</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>更新プログラム &apos;%1&apos; は正常にインストールされました</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>更新に失敗しました:&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>ソフトウェアは最新の状態です</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation> が変更を加えようとしています。</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>メッセージを確認しています...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>更新プログラムを確認しています...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>更新クライアントを起動</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>メッセージを読む</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>新しいメッセージがあります</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>新しい更新プログラムがあります</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>新しい更新プログラムとメッセージはありません</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>更新プログラムとメッセージがあります</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>&apos;%1&apos; を起動できません</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>未定義の状態</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - 更新クライアント</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>キャンセル(&amp;C)</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>更新プログラムをダウンロードしています...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>更新プログラムのダウンロード</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>初期化しています...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>更新プログラムをインストールしています...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>詳細を表示</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>更新プログラム &apos;%1&apos; が予期せず終了しました</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>更新プログラム &apos;%1&apos; はエラー %2 で失敗しました</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>更新プログラム &apos;%1&apos; は正常にインストールされました</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>エラー: 更新プログラム &apos;%1&apos; を開始できませんでした</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>更新プログラム &apos;%1&apos; をインストールしています</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>チェックサムが無効です。しばらくしてからもう一度お試しいただくか、インターネット接続を確認してください。</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>ソフトウェア更新マネージャー</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - メッセージ</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - メッセージ一覧</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>読み込み中 %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>既読にする</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>既読にして閉じる</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>新しいメッセージがあります:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;このメッセージを既定のブラウザーで今すぐ読みますか?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>はい</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>既読にする</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>後で</translation>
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
        <translation> - 更新クライアント</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>新しいソフトウェア更新プログラムがあります</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>今すぐ更新プログラムをダウンロードしてインストールしますか?</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>詳細を隠す</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>更新プログラムを無視</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>インストール</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>後で</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>詳細を表示</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>サイズ</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>バージョン</translation>
    </message>
</context>
</TS>
