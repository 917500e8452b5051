#include "FileBrowsing.h"

#include "Controls.h"
#include "DirectoryListing.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

#include <algorithm>

namespace quillbox {
namespace {

constexpr int pathRole = Qt::UserRole;
constexpr int nameRole = Qt::UserRole + 1;  // the folder's name as shown, without the indentation

QString lastComponent(const QString& path, bool isRoot)
{
    if (isRoot)
        return path;
    return path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
}

} // namespace

std::string pathToBytes(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString pathFromBytes(std::string_view bytes)
{
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// ---- DriveComboBox

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (dirList_ && index >= 0)
            dirList_->setDirectory(itemData(index, pathRole).toString());
    });
    refresh();
}

void DriveComboBox::setDirList(DirectoryListBox* dirList)
{
    if (dirList_)
        disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = dirList;
    if (!dirList_)
        return;
    connect(dirList_, &DirectoryListBox::directoryChanged, this, &DriveComboBox::showDirectory);
    showDirectory(dirList_->directory());
}

void DriveComboBox::refresh()
{
    clear();
    for (const auto& volume : mountedVolumes()) {
        const QString path = pathFromBytes(volume);
        addItem(QDir::toNativeSeparators(path), path);
    }
    if (dirList_)
        showDirectory(dirList_->directory());
}

void DriveComboBox::showDirectory(const QString& directory)
{
    // The volume a directory lies on is the longest mount point that contains it.
    const std::string dir = pathToBytes(directory);
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const std::string volume = pathToBytes(itemData(i, pathRole).toString());
        const bool inside = dir.compare(0, volume.size(), volume) == 0
            && (dir.size() == volume.size() || volume.back() == '/' || volume.back() == '\\'
                || dir[volume.size()] == '/' || dir[volume.size()] == '\\');
        if (inside && static_cast<qsizetype>(volume.size()) > bestLength) {
            best = i;
            bestLength = static_cast<qsizetype>(volume.size());
        }
    }
    if (best >= 0)
        setCurrentIndex(best);
}

// ---- DirectoryListBox

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { openRow(row(item)); });
    setDirectory(QDir::currentPath());
}

QString DirectoryListBox::directory() const
{
    return directory_;
}

void DirectoryListBox::setDirectory(const QString& directory)
{
    const std::string dir = pathToBytes(directory);
    const Lines chain = ancestorDirectories(dir);
    if (chain.empty())
        return; // not an absolute path: nothing to show it under
    directory_ = pathFromBytes(chain.back());
    sinceTyped_.invalidate();

    clear();
    const QString indent = QStringLiteral("  ");
    int depth = 0;
    for (const auto& ancestor : chain) {
        const QString path = pathFromBytes(ancestor);
        const QString shown = QDir::toNativeSeparators(lastComponent(path, depth == 0));
        auto* item = new QListWidgetItem(indent.repeated(depth) + shown, this);
        item->setData(pathRole, path);
        item->setData(nameRole, shown);
        ++depth;
    }
    const int currentRow = count() - 1;
    directoryRow_ = currentRow;
    for (const auto& name : subdirectoryNames(chain.back())) {
        const QString shown = pathFromBytes(name);
        auto* item = new QListWidgetItem(indent.repeated(depth) + shown, this);
        item->setData(pathRole, pathFromBytes(joinPath(chain.back(), name)));
        item->setData(nameRole, shown);
    }
    setCurrentRow(currentRow);

    if (fileList_)
        fileList_->setDirectory(directory_);
    emit directoryChanged(directory_);
}

void DirectoryListBox::setFileList(FileListBox* fileList)
{
    fileList_ = fileList;
    if (fileList_)
        fileList_->setDirectory(directory_);
}

void DirectoryListBox::openRow(int row)
{
    const QListWidgetItem* target = item(row);
    if (!target)
        return;
    // Copied before the list is rebuilt, which deletes the item.
    const QString path = target->data(pathRole).toString();
    setDirectory(path);
}

void DirectoryListBox::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (currentRow() >= 0) {
            openRow(currentRow());
            event->accept();
            return;
        }
    }
    if (event->text().isEmpty() || !event->text().front().isPrint())
        sinceTyped_.invalidate();  // a moving key ends the letters typed so far
    if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
        if (directoryRow_ > 0)
            openRow(directoryRow_ - 1);
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirectoryListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    paintFocusWithoutCurrentRow(*this);
}

void DirectoryListBox::keyboardSearch(const QString& search)
{
    if (search.isEmpty() || count() == 0)
        return;
    const bool goesOn = sinceTyped_.isValid() && sinceTyped_.elapsed() < QApplication::keyboardInputInterval();
    sinceTyped_.start();
    typed_ = goesOn ? typed_ + search : search;
    // One letter typed over and over walks through the folders that start with it.
    const bool oneLetter = typed_.count(typed_.front()) == typed_.size();
    const QString wanted = oneLetter ? typed_.left(1) : typed_;
    // A longer prefix may still fit the folder it found; a new search starts below the selected one.
    const int from = std::max(currentRow(), 0) + (oneLetter ? 1 : 0);
    for (int i = 0; i < count(); ++i) {
        const int row = (from + i) % count();
        if (item(row)->data(nameRole).toString().startsWith(wanted, Qt::CaseInsensitive)) {
            setCurrentRow(row);
            scrollToItem(item(row));
            return;
        }
    }
}

// ---- FileListBox

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent), mask_(QStringLiteral("*.*"))
{
    setSelectionMode(QAbstractItemView::SingleSelection);
}

QString FileListBox::mask() const
{
    return mask_;
}

void FileListBox::setMask(const QString& mask)
{
    mask_ = mask;
    refresh();
}

QString FileListBox::directory() const
{
    return directory_;
}

void FileListBox::setDirectory(const QString& directory)
{
    directory_ = directory;
    clear();
    refresh();
}

void FileListBox::paintEvent(QPaintEvent* event)
{
    QListWidget::paintEvent(event);
    paintFocusWithoutCurrentRow(*this);
}

QStringList FileListBox::fileNames() const
{
    QStringList names;
    names.reserve(count());
    for (int i = 0; i < count(); ++i)
        names.push_back(item(i)->text());
    return names;
}

void FileListBox::refresh()
{
    const QString selected = currentRow() >= 0 ? currentItem()->text() : QString();
    clear();
    if (directory_.isEmpty())
        return;
    int keep = -1;
    for (const auto& name : matchingFileNames(pathToBytes(directory_), pathToBytes(mask_))) {
        const QString text = pathFromBytes(name);
        if (text == selected)
            keep = count();
        addItem(text);
    }
    setCurrentRow(keep);
}

} // namespace quillbox
