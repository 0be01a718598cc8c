// A drag source for the window's drop test, standing in for a file manager: a small
// window at the screen's top-left corner that starts a drag of the files named on its
// command line when pressed (copy or move, copy unless a key says otherwise), prints
// the action the drop gave back, and stays a few seconds more, since a target may
// still fetch the data after the drop.   Usage: dragsource FILE...
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const char* actionName(Qt::DropAction action) {
    switch (action) {
    case Qt::CopyAction:
        return "copy";
    case Qt::MoveAction:
        return "move";
    case Qt::LinkAction:
        return "link";
    default:
        return "ignore";
    }
}

class DragSource final : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls)
        : m_urls(std::move(urls)) {
        setWindowTitle(u"drag source"_s);
        setFixedSize(160, 160);
    }

protected:
    void mousePressEvent(QMouseEvent*) override {
        if (m_started)
            return;
        m_started = true;
        auto* drag = new QDrag(this);
        auto* files = new QMimeData;
        files->setUrls(m_urls);
        drag->setMimeData(files);
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        std::printf("action: %s\n", actionName(action));
        std::fflush(stdout);
        QTimer::singleShot(5000, qApp, &QCoreApplication::quit);
    }

private:
    QList<QUrl> m_urls;
    bool m_started = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QList<QUrl> urls;
    for (int i = 1; i < argc; ++i)
        urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
    if (urls.isEmpty())
        return 2;
    DragSource source(urls);
    source.move(0, 0);
    source.show();
    return app.exec();
}
