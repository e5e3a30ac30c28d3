#pragma once

#include <QWebEnginePage>

// The page of every web view of the launcher. Its console output goes to the launcher's log; it never
// hands an address to another program: a link or a script that navigates to a scheme the engine does not
// show itself (a custom scheme a desktop handler would run) is refused with one log line, and a page whose
// certificate does not verify is not shown.
class CWebEnginePage : public QWebEnginePage
{
    Q_OBJECT
    Q_DISABLE_COPY(CWebEnginePage)

public:
    explicit CWebEnginePage(QObject *parent = nullptr);

    // True for the schemes a view shows itself: http, https, the program's qrc, about, data and blob.
    static bool isShownInView(const QUrl &url);

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int lineNumber,
                                  const QString &sourceID) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    bool certificateError(const QWebEngineCertificateError &error) override;
};
