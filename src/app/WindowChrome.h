#pragma once

// The main window's own frame, drawn by the program since the window has none: the header and
// footer pictures, the header's minimise, close and exit buttons, moving the window by its header,
// and the rounded corners it gets whenever it is shown.

#include <QObject>
#include <QPoint>
#include <functional>

class QAbstractButton;
class QLabel;
class QMouseEvent;
class QWidget;

namespace brenvik {

class WindowChrome : public QObject {
    Q_OBJECT
public:
    // What the header's buttons do beyond closing the window, which the chrome does itself.
    struct Commands {
        std::function<void()> minimise; // the minimise area
        std::function<void()> exit;     // the exit cross: ends the program
    };

    // Builds the chrome on `window`, above whatever the window holds already.
    WindowChrome(QWidget& window, Commands commands);

    // Header areas, exposed for tests and the window manager's hit tests.
    QWidget* headerPicture() const;
    QAbstractButton* minimiseArea() const { return minimiseArea_; }
    QAbstractButton* closeArea() const { return closeArea_; }
    QAbstractButton* exitPicture() const { return exitPicture_; }

    // Gives the window its rounded corners.
    void FormShow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Image1MouseDown(QMouseEvent* event);
    void Label3Click();
    void Label8Click();
    void Image26Click();

    QWidget& window_;
    Commands commands_;
    QLabel* header_ = nullptr;
    QLabel* footer_ = nullptr;
    QAbstractButton* minimiseArea_ = nullptr;
    QAbstractButton* closeArea_ = nullptr;
    QAbstractButton* exitPicture_ = nullptr;
    bool manualMove_ = false;
    QPoint moveOffset_;
};

} // namespace brenvik
