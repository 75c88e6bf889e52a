// A stand-in window for the trigger tests: a text box in a window with a
// chosen title that reports on stdout every text it holds and where it stands.
// Environment: RECEIVER_TITLE (default the resident caption), RECEIVER_DELAY_MS
// (wait before showing), RECEIVER_MINIMISED=1 (start minimised), RECEIVER_OUT
// (a file that gets the same lines, for a receiver the test did not start),
// RECEIVER_SHOW_WHEN (a file: report "waiting" at once, show once it exists).
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTimer>
#include <cstdio>

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
    const QString out = qEnvironmentVariable("RECEIVER_OUT");
    if (out.isEmpty()) return;
    QFile file(out);
    if (file.open(QIODevice::Append | QIODevice::Text)) file.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    const QString showWhen = qEnvironmentVariable("RECEIVER_SHOW_WHEN");
    if (!showWhen.isEmpty()) report(QStringLiteral("waiting"));
    QApplication app(argc, argv);
    const QByteArray title = qgetenv("RECEIVER_TITLE");
    QLineEdit box;
    box.setWindowTitle(title.isEmpty() ? QStringLiteral("         10") : QString::fromUtf8(title));
    box.resize(260, 40);
    box.move(300, 200);
    QObject::connect(&box, &QLineEdit::textChanged,
                     [](const QString& text) { report(QStringLiteral("text:") + text); });
    QTimer where;
    QObject::connect(&where, &QTimer::timeout, [&box] {
        const QRect frame = box.frameGeometry();
        report(QStringLiteral("at:%1,%2,%3").arg(frame.x()).arg(frame.y()).arg(box.winId()));
    });
    auto show = [&] {
        if (qEnvironmentVariableIntValue("RECEIVER_MINIMISED"))
            box.showMinimized();
        else
            box.show();
        report(QStringLiteral("shown"));
        where.start(200);
    };
    QTimer told;
    if (showWhen.isEmpty()) {
        QTimer::singleShot(qEnvironmentVariableIntValue("RECEIVER_DELAY_MS"), show);
    } else {
        QObject::connect(&told, &QTimer::timeout, [&] {
            if (!QFile::exists(showWhen)) return;
            told.stop();
            show();
        });
        told.start(20);
    }
    return app.exec();
}
