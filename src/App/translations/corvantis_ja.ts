<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name></name>
    <message id="ALL">
        <source>ALL</source>
        <translation>すべて</translation>
    </message>
    <message id="ONGOING">
        <source>ONGOING</source>
        <translation>未完了</translation>
    </message>
    <message id="DONE">
        <source>DONE</source>
        <translation>完了済み</translation>
    </message>
    <message id="Add">
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message id="Cancel">
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message id="Close">
        <source>Close</source>
        <translation>閉じる</translation>
    </message>
    <message id="Delete">
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message id="CreateClientFailed">
        <source>The client could not be added.</source>
        <translation>クライアントを追加できませんでした。</translation>
    </message>
    <message id="CreateClientFailedInfo">
        <source>You are not signed in to the sync service right now. Sign in and try again; the name you typed is kept.</source>
        <translation>現在、同期サービスにサインインしていません。サインインしてからもう一度お試しください。入力した名前はそのまま残っています。</translation>
    </message>
    <message id="CreateTaskFailed">
        <source>The task could not be added.</source>
        <translation>タスクを追加できませんでした。</translation>
    </message>
    <message id="CreateTaskFailedInfo">
        <source>You are not signed in to the sync service right now. Sign in and try again; the title you typed is kept.</source>
        <translation>現在、同期サービスにサインインしていません。サインインしてからもう一度お試しください。入力したタイトルはそのまま残っています。</translation>
    </message>
    <message id="CreateTaskClientGoneInfo">
        <source>Its client has been deleted, perhaps on another computer. Choose another client; the title you typed is kept.</source>
        <translation>このクライアントは削除されています（別のコンピュータで削除された可能性があります）。別のクライアントを選んでください。入力したタイトルはそのまま残っています。</translation>
    </message>
    <message id="Duplicate">
        <source>Duplicate</source>
        <translation>複製</translation>
    </message>
    <message id="Rename">
        <source>Rename</source>
        <translation>名前を変更</translation>
    </message>
    <message id="DeleteTitle">
        <source>Delete this item?</source>
        <translation>この項目を削除しますか？</translation>
    </message>
    <message id="DeleteInfo">
        <source>&quot;%1&quot; will be deleted. This cannot be undone.</source>
        <translation>「%1」を削除します。この操作は取り消せません。</translation>
    </message>
    <message id="Detache">
        <source>Detach</source>
        <translation>解除</translation>
    </message>
    <message id="DoNotHaveAccount">
        <source>Create an account</source>
        <translation>アカウントを作成</translation>
    </message>
    <message id="Done">
        <source>Done</source>
        <translation>完了</translation>
    </message>
    <message id="DuplicationFailed">
        <source>Nothing was copied</source>
        <translation>コピーされませんでした</translation>
    </message>
    <message id="DuplicationFailedInfo">
        <source>The task could not be copied. Sign in again, then try once more.</source>
        <translation>タスクをコピーできませんでした。もう一度ログインしてから、やり直してください。</translation>
    </message>
    <message id="DuplicationSourceGoneInfo">
        <source>The task has been deleted, perhaps on another computer.</source>
        <translation>このタスクは削除されています（別のコンピュータで削除された可能性があります）。</translation>
    </message>
    <message id="DuplicationDestinationGoneInfo">
        <source>The client you chose has been deleted, perhaps on another computer. Choose another client and try again.</source>
        <translation>選んだクライアントは削除されています（別のコンピュータで削除された可能性があります）。別のクライアントを選んで、もう一度お試しください。</translation>
    </message>
    <message id="Email">
        <source>E-mail address</source>
        <translation>メールアドレス</translation>
    </message>
    <message id="EnterListName">
        <source>Client name</source>
        <translation>クライアント名</translation>
    </message>
    <message id="HowToConnectDropbox">
        <source>How to connect Dropbox</source>
        <translation>Dropboxとの連携方法</translation>
    </message>
    <message id="Login">
        <source>Sign in</source>
        <translation>ログイン</translation>
    </message>
    <message id="LoginInfo">
        <source>Enter the e-mail address and password of your account.</source>
        <translation>アカウントのメールアドレスとパスワードを入力してください。</translation>
    </message>
    <message id="LoginFailed">
        <source>Sign-in failed</source>
        <translation>ログインできませんでした</translation>
    </message>
    <message id="LoginFailedInfo">
        <source>Check your e-mail address and password, then try again.</source>
        <translation>メールアドレスとパスワードを確認して、もう一度お試しください。</translation>
    </message>
    <message id="LoginSuccess">
        <source>Signed in</source>
        <translation>ログインしました</translation>
    </message>
    <message id="LoginSuccessInfo">
        <source>Welcome back. Press Done to load your clients and tasks.</source>
        <translation>おかえりなさい。「完了」を押すとクライアントとタスクを読み込みます。</translation>
    </message>
    <message id="LocalDataDamaged">
        <source>The data on this computer was damaged</source>
        <translation>このコンピュータのデータが破損していました</translation>
    </message>
    <message id="LocalDataDamagedInfo">
        <source>Your clients and tasks are being restored from the sync server. Changes that had not reached it yet are recovered where they can still be read.</source>
        <translation>クライアントとタスクを同期サーバーから復元しています。まだサーバーに届いていなかった変更は、読み取れる範囲で復旧されます。</translation>
    </message>
    <message id="MoveWithDifferentName">
        <source>Move with another name</source>
        <translation>別の名前で移動</translation>
    </message>
    <message id="OverWriteTitle">
        <source>&quot;%1&quot; already exists in this folder</source>
        <translation>「%1」はこのフォルダにすでにあります</translation>
    </message>
    <message id="OverWriteInfo">
        <source>Move the item in under another name, replace the existing one, or cancel.</source>
        <translation>別の名前で移動するか、既存の項目を置き換えるか、キャンセルしてください。</translation>
    </message>
    <message id="Password">
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message id="Replace">
        <source>Replace</source>
        <translation>置き換える</translation>
    </message>
    <message id="Retry">
        <source>Try again</source>
        <translation>再試行</translation>
    </message>
    <message id="RecoveredChangesLeftOut">
        <source>Some recovered changes could not be applied</source>
        <translation>復旧した変更の一部を適用できませんでした</translation>
    </message>
    <message id="RecoveredChangesLeftOutInfo">
        <source>Your data is restored from the sync server, but %1 of the changes read from the damaged data could not be applied and were left out. The log lists them.</source>
        <translation>データは同期サーバーから復元されましたが、破損したデータから読み取った変更のうち %1 件は適用できなかったため除外しました。除外した変更はログに記録されています。</translation>
    </message>
    <message id="RestoringData">
        <source>Restoring your data from the sync server…</source>
        <translation>同期サーバーからデータを復元しています…</translation>
    </message>
    <message id="Search">
        <source>Search</source>
        <translation>検索</translation>
    </message>
    <message id="SearchResult">
        <source>Search results</source>
        <translation>検索結果</translation>
    </message>
    <message id="SelectBlankFile">
        <source>Choose a blank file</source>
        <translation>白紙ファイルを選択</translation>
    </message>
    <message id="SelectWorkingFolder">
        <source>Choose a working folder</source>
        <translation>作業フォルダを選択</translation>
    </message>
    <message id="Set">
        <source>Set</source>
        <translation>設定</translation>
    </message>
    <message id="SetAsWorkspace">
        <source>Set as working folder</source>
        <translation>作業フォルダに設定</translation>
    </message>
    <message id="TaskName">
        <source>New task</source>
        <translation>新しいタスク</translation>
    </message>
    <message id="VerifyEmail">
        <source>Verify your e-mail address</source>
        <translation>メールアドレスを確認してください</translation>
    </message>
    <message id="VerifyEmailInfo">
        <source>We sent you an e-mail. Open the link in it, then sign in again.</source>
        <translation>確認メールを送信しました。メール内のリンクを開いてから、もう一度ログインしてください。</translation>
    </message>
    <message id="WorkingFolderError">
        <source>The working folder cannot be opened</source>
        <translation>作業フォルダを開けません</translation>
    </message>
    <message id="WorkingFolderErrorInfo">
        <source>It may have been moved or deleted, or Dropbox is not set up on this computer.</source>
        <translation>フォルダが移動または削除されたか、このコンピュータでDropboxが設定されていない可能性があります。</translation>
    </message>
</context>
</TS>
