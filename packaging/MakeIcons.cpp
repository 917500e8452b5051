// quillbox-icons FORM-TEXT ID OUT-DIR SIZE...
//
// Build-time tool: takes the application icon from the main window's form text (its Icon.Data, an icon file
// as the form designer stores it) and writes it as OUT-DIR/<size>x<size>/apps/<ID>.png for each size, the
// layout of the hicolor icon theme. The icon is a small pixel picture, so it is enlarged by whole pixels
// (nearest neighbour) to the next multiple of its size and only then smoothed down to sizes in between.

#include "form/Conversions.h"
#include "form/FormTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <exception>
#include <string>

namespace {

QImage iconOf(const QString& formTextPath)
{
    QFile file(formTextPath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + formTextPath.toStdString());
    const QByteArray text = file.readAll();
    std::string binary;
    quillbox::ConvertTextToForm(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), binary);
    const quillbox::FormObject root = quillbox::readFormTree(binary);
    const quillbox::FormProperty* icon = root.property("Icon.Data");
    if (!icon || icon->value.kind != quillbox::FormValueKind::Binary)
        throw std::runtime_error("the form has no Icon.Data");
    QImage image = QImage::fromData(reinterpret_cast<const uchar*>(icon->value.text.data()),
                                    static_cast<int>(icon->value.text.size()), "ICO");
    if (image.isNull() || image.width() != image.height())
        throw std::runtime_error("Icon.Data is not a square icon");
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage scaledIcon(const QImage& icon, int size)
{
    const int factor = (size + icon.width() - 1) / icon.width();
    const QImage enlarged =
        icon.scaled(icon.width() * factor, icon.height() * factor, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (enlarged.width() == size)
        return enlarged;
    return enlarged.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 5) {
        std::fputs("usage: quillbox-icons FORM-TEXT ID OUT-DIR SIZE...\n", stderr);
        return 2;
    }
    try {
        const QImage icon = iconOf(args[1]);
        for (qsizetype i = 4; i < args.size(); ++i) {
            bool ok = false;
            const int size = args[i].toInt(&ok);
            if (!ok || size <= 0)
                throw std::runtime_error("not a size: " + args[i].toStdString());
            const QString dir = QStringLiteral("%1/%2x%2/apps").arg(args[3]).arg(size);
            if (!QDir().mkpath(dir))
                throw std::runtime_error("cannot create " + dir.toStdString());
            const QString path = dir + "/" + args[2] + ".png";
            if (!scaledIcon(icon, size).save(path, "PNG"))
                throw std::runtime_error("cannot write " + path.toStdString());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillbox-icons: %s\n", e.what());
        return 1;
    }
    return 0;
}
