#pragma once

#include "ui/FormBaseUi.h"

class MorvuSDKKFWinApp;
class QLabel;
class QNetworkReply;
class QTimer;

// The start-up wait screen: a small splash with a looping animation and the storefront's load progress,
// shown while the main window loads its page.
class LoginWait : public FormBaseUi
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginWait)

public:
    explicit LoginWait(QWidget *parent = nullptr);
    ~LoginWait() override;

    // The text of the progress label (tests).
    QString rateText() const;
    int currentFrame() const { return frameIndex; }
    // The animation runs only while the screen is shown.
    bool animationRunning() const;

public slots:
    void playLoading();
    void waitPageUpdateProgress(int rate);
    void slots_mainPageLoaded();
    // The answer of a login check: a valid login opens the storefront, anything else clears the saved
    // login and opens the login page.
    void Api_loadWorkspace(QNetworkReply *reply);

signals:
    // A valid login check opened this main window (created without parent).
    void workspaceOpened(MorvuSDKKFWinApp *window);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showFrame();
    void showLoginPage();

    QTimer *animationTimer;
    int frameIndex = 0;
    QLabel *loadImage;
    QLabel *loadRate;
};
