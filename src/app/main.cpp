#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("tbDuzuzaririr"));
    app.setQuitOnLastWindowClosed(false);
    return app.exec();
}
