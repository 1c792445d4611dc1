<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko" sourcelanguage="en">
<context>
    <name>DialogUpdate</name>
    <message>
        <source>Check</source>
        <translation>검사</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>소프트웨어 업데이트 관리자</translation>
    </message>
</context>
<context>
    <name>Helpdialog</name>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
</context>
<context>
    <name>MultiAppDialog</name>
    <message>
        <source> (Size: %1)</source>
        <translation> (크기: %1)</translation>
    </message>
    <message>
        <source> - Update Manager</source>
        <translation> - 업데이트 관리자</translation>
    </message>
    <message>
        <source>All updates have been installed successfully</source>
        <translation>모든 업데이트가 설치되었습니다</translation>
    </message>
    <message>
        <source>Don&apos;t ignore update</source>
        <translation>업데이트 무시 안 함</translation>
    </message>
    <message>
        <source>Downloading update %1 ...</source>
        <translation>업데이트 %1 다운로드 중...</translation>
    </message>
    <message>
        <source>Ignore update</source>
        <translation>업데이트 무시</translation>
    </message>
    <message>
        <source>Ignored</source>
        <translation>무시됨</translation>
    </message>
    <message>
        <source>Installing update &quot;%1&quot;</source>
        <translation>업데이트 &quot;%1&quot; 설치 중</translation>
    </message>
    <message>
        <source>Software Update Manager</source>
        <translation>소프트웨어 업데이트 관리자</translation>
    </message>
    <message>
        <source>There are %1 new software updates available</source>
        <translation>새 소프트웨어 업데이트 %1개를 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>There is a new software update available</source>
        <translation>새 소프트웨어 업데이트를 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>Unable to execute the command!</source>
        <translation>명령을 실행할 수 없습니다!</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>업데이트 &apos;%1&apos;이(가) 오류 %2(으)로 실패했습니다</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>업데이트 &apos;%1&apos;이(가) 설치되었습니다</translation>
    </message>
    <message>
        <source>Update failed:&lt;br&gt;%1</source>
        <translation>업데이트 실패:&lt;br&gt;%1</translation>
    </message>
    <message>
        <source>Your software is up to date</source>
        <translation>소프트웨어가 최신 상태입니다</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source> wants to make changes.</source>
        <translation>이(가) 변경하려고 합니다.</translation>
    </message>
    <message>
        <source>Checking for messages ...</source>
        <translation>메시지 확인 중...</translation>
    </message>
    <message>
        <source>Checking for updates ...</source>
        <translation>업데이트 확인 중...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>닫기</translation>
    </message>
    <message>
        <source>Launch Update Client</source>
        <translation>업데이트 클라이언트 실행</translation>
    </message>
    <message>
        <source>Read Messages</source>
        <translation>메시지 읽기</translation>
    </message>
    <message>
        <source>There are new messages available</source>
        <translation>새 메시지가 있습니다</translation>
    </message>
    <message>
        <source>There are new updates available</source>
        <translation>새 업데이트가 있습니다</translation>
    </message>
    <message>
        <source>There are no new updates &amp; messages available</source>
        <translation>새 업데이트 및 메시지가 없습니다</translation>
    </message>
    <message>
        <source>There are updates and messages available</source>
        <translation>업데이트 및 메시지가 있습니다</translation>
    </message>
    <message>
        <source>Unable to launch &apos;%1&apos;</source>
        <translation>&apos;%1&apos;을(를) 실행할 수 없습니다</translation>
    </message>
    <message>
        <source>Undefined state</source>
        <translation>정의되지 않은 상태</translation>
    </message>
</context>
<context>
    <name>SingleAppDialog</name>
    <message>
        <source> - Update Client</source>
        <translation> - 업데이트 클라이언트</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>취소(&amp;C)</translation>
    </message>
    <message>
        <source>Downloading update ...</source>
        <translation>업데이트 다운로드 중...</translation>
    </message>
    <message>
        <source>Downloading updates</source>
        <translation>업데이트 다운로드</translation>
    </message>
    <message>
        <source>Initalizing ...</source>
        <translation>초기화 중...</translation>
    </message>
    <message>
        <source>Installing update ...</source>
        <translation>업데이트 설치 중...</translation>
    </message>
    <message>
        <source>Show details</source>
        <translation>세부 정보 표시</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; closed unexpected</source>
        <translation>업데이트 &apos;%1&apos;이(가) 예기치 않게 종료되었습니다</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; failed with error %2</source>
        <translation>업데이트 &apos;%1&apos;이(가) 오류 %2(으)로 실패했습니다</translation>
    </message>
    <message>
        <source>Update &apos;%1&apos; installed successfully</source>
        <translation>업데이트 &apos;%1&apos;이(가) 설치되었습니다</translation>
    </message>
</context>
<context>
    <name>Vellora::Commander</name>
    <message>
        <source>Error: Update &apos;%1&apos; failed to start</source>
        <translation>오류: 업데이트 &apos;%1&apos;을(를) 시작하지 못했습니다</translation>
    </message>
    <message>
        <source>Installing update &apos;%1&apos;</source>
        <translation>업데이트 &apos;%1&apos; 설치 중</translation>
    </message>
</context>
<context>
    <name>Vellora::Downloader</name>
    <message>
        <source>Invalid checksum. Try again later, or check your internet connection.</source>
        <translation>체크섬이 올바르지 않습니다. 나중에 다시 시도하거나 인터넷 연결을 확인하십시오.</translation>
    </message>
</context>
<context>
    <name>Vellora::SystemTray</name>
    <message>
        <source>Software Update Manager</source>
        <translation>소프트웨어 업데이트 관리자</translation>
    </message>
</context>
<context>
    <name>UserMessages</name>
    <message>
        <source> - Message</source>
        <translation> - 메시지</translation>
    </message>
    <message>
        <source> - Messages</source>
        <translation> - 메시지 목록</translation>
    </message>
    <message>
        <source>Loading %p% ...</source>
        <translation>로드 중 %p% ...</translation>
    </message>
    <message>
        <source>Mark as read</source>
        <translation>읽음으로 표시</translation>
    </message>
    <message>
        <source>Mark as read and close</source>
        <translation>읽음으로 표시하고 닫기</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>Not now</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>There is a new message available:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;Do you want to read this message in your standard browser now?</source>
        <translation>새 메시지가 있습니다:&lt;br&gt;&lt;br&gt;&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;&lt;br&gt;지금 기본 브라우저에서 이 메시지를 읽으시겠습니까?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>예</translation>
    </message>
</context>
<context>
    <name>UserMessagesEx</name>
    <message>
        <source>Mark as read</source>
        <translation>읽음으로 표시</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>나중에</translation>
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
        <translation> - 업데이트 클라이언트</translation>
    </message>
    <message>
        <source>A new software update is available</source>
        <translation>새 소프트웨어 업데이트를 사용할 수 있습니다</translation>
    </message>
    <message>
        <source>Do you want to download and install the update now?</source>
        <translation>지금 업데이트를 다운로드하여 설치하시겠습니까?</translation>
    </message>
    <message>
        <source>Hide Details</source>
        <translation>세부 정보 숨기기</translation>
    </message>
    <message>
        <source>Ignore Update</source>
        <translation>업데이트 무시</translation>
    </message>
    <message>
        <source>Install</source>
        <translation>설치</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>이름</translation>
    </message>
    <message>
        <source>Not Now</source>
        <translation>나중에</translation>
    </message>
    <message>
        <source>Show Details</source>
        <translation>세부 정보 표시</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>크기</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>버전</translation>
    </message>
</context>
</TS>
