#include "app/WindowChrome.h"

#include "app/RoundedWindowShape.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QWidget>
#include <QWindow>

namespace brenvik {

namespace {

constexpr int CornerEllipse = 20;

QLabel* picture(QWidget* parent, const QString& resource, const QRect& place) {
    auto* label = new QLabel(parent);
    label->setPixmap(QPixmap(resource));
    label->setGeometry(place);
    return label;
}

// A header area that is a button: transparent over the header picture, or showing a picture of
// its own. Tab reaches it, Enter or Space press it, and it then shows a focus mark.
class HeaderButton : public QAbstractButton {
public:
    HeaderButton(QWidget* parent, const char* objectName, const QString& name, const QRect& place)
        : QAbstractButton(parent) {
        setObjectName(QLatin1String(objectName));
        setGeometry(place);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
        // Only the keyboard focuses it: a click must not take the focus from where the user works.
        setFocusPolicy(Qt::TabFocus);
    }

    void setPicture(const QPixmap& picture) {
        picture_ = picture;
        update();
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        // Placed as a label places its picture, so the header looks as it always did.
        if (!picture_.isNull())
            style()->drawItemPixmap(&painter, rect(), Qt::AlignLeft | Qt::AlignVCenter, picture_);
        if (hasFocus()) {
            // Two tones, so that the mark shows on any part of the header picture.
            const QRect edge = rect().adjusted(0, 0, -1, -1);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawRect(edge);
            painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
            painter.drawRect(edge);
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    QPixmap picture_;
};

} // namespace

WindowChrome::WindowChrome(QWidget& window, Commands commands)
    : QObject(&window), window_(window), commands_(std::move(commands)) {
    prepareRoundedWindow(window, CornerEllipse);
    header_ = picture(&window, QStringLiteral(":/images/header.jpg"), {0, 0, 774, 120});
    header_->setObjectName(QStringLiteral("Image1"));
    header_->installEventFilter(this);
    footer_ = picture(&window, QStringLiteral(":/images/footer.jpg"), {0, 551, 774, 45});
    footer_->setObjectName(QStringLiteral("Image2"));

    minimiseArea_ =
        new HeaderButton(&window, "Label3", QStringLiteral("Minimize"), {715, 18, 22, 23});
    connect(minimiseArea_, &QAbstractButton::clicked, this, &WindowChrome::Label3Click);

    // The exit cross, just above, does the same from the keyboard.
    closeArea_ = new HeaderButton(&window, "Label8", QStringLiteral("Close"), {739, 19, 21, 21});
    closeArea_->setFocusPolicy(Qt::NoFocus);
    connect(closeArea_, &QAbstractButton::clicked, this, &WindowChrome::Label8Click);

    // Above the close area: where the two overlap, a click ends the program through the cross.
    auto* exit = new HeaderButton(&window, "Image26", QStringLiteral("Exit"), {742, 11, 14, 14});
    exit->setPicture(QPixmap(QStringLiteral(":/images/exit.png")));
    exit->raise();
    exitPicture_ = exit;
    connect(exitPicture_, &QAbstractButton::clicked, this, &WindowChrome::Image26Click);

    window_.installEventFilter(this);
}

QWidget* WindowChrome::headerPicture() const {
    return header_;
}

void WindowChrome::FormShow() {
    shapeRoundedWindow(window_, CornerEllipse);
}

bool WindowChrome::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_) {
        if (event->type() == QEvent::Show)
            FormShow();
        return false;
    }
    if (watched != header_)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        Image1MouseDown(static_cast<QMouseEvent*>(event));
        return true;
    }
    if (manualMove_ && event->type() == QEvent::MouseMove) {
        window_.move(static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - moveOffset_);
        return true;
    }
    if (manualMove_ && event->type() == QEvent::MouseButtonRelease) {
        manualMove_ = false;
        return true;
    }
    return false;
}

void WindowChrome::Image1MouseDown(QMouseEvent* event) {
    // Any button moves the window. The window manager does the move when it can; without one
    // (or when it refuses) the window follows the mouse until the button is released. Qt tells
    // the window manager that the left button drives its move, so for the other buttons the
    // window moves itself: the manager would keep moving after they are released.
    QWindow* window = window_.windowHandle();
    if (event->button() == Qt::LeftButton && window != nullptr && window->startSystemMove())
        return;
    manualMove_ = true;
    moveOffset_ = event->globalPosition().toPoint() - window_.frameGeometry().topLeft();
}

void WindowChrome::Label3Click() {
    commands_.minimise();
}

void WindowChrome::Label8Click() {
    window_.close();
}

void WindowChrome::Image26Click() {
    commands_.exit();
}

} // namespace brenvik
