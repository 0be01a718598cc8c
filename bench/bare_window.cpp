// The references for the window start time: a bare QWidget with nothing in it,
// shown the way a main window is; with --text, the same with one label of
// Japanese text in the tool's font, which costs what any window with text pays
// first (the font configuration and the font file).
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && QByteArray(argv[1]) == "--text";
    QWidget window;
    window.setWindowTitle(text ? QStringLiteral("bare window with text")
                               : QStringLiteral("bare window"));
    window.resize(640, 480);
    if (text) {
        QFont font;
        font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                          QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")});
        font.setPointSizeF(11.25);
        window.setFont(font);
        auto* label = new QLabel(QStringLiteral("シナリオ名(*)"), &window);
        label->move(16, 16);
    }
    window.show();
    return QApplication::exec();
}
