#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/budget.h"
#include "imaging/decoders.h"

// The readers of the picture formats, one file each, behind one interface, and the factory that
// chooses them by a file's first bytes (reader_set.cpp). The module's front keeps the bitmap and
// the operations on it.
namespace korvane::imaging {

class PictureReader;

// A file offered to a reader.
struct ReadRequest {
    QFile& device;              // opened, at its start
    const std::string& native;  // the path's own bytes
    const QString& file;        // the path as text, for messages
    const QByteArray& head;     // the file's first bytes (32, where it has so many)
    QSize box;                  // the picture is reduced to fit it; not valid: in full
    // The reader that was offered the file before and could not read it, if any.
    const PictureReader* before = nullptr;
};

// What a reader made of a file.
struct Opened {
    enum class As {
        Refused,  // not read: why says why
        Header,   // the header read: the pixels come from Decode, at the size then asked for
        Picture,  // the whole picture read, oriented and fitted to the box
    };
    As as = As::Refused;
    QString why;
    bool final = false;  // refused, and no other reader may try (too large, cancelled, ...)
    bool weak = false;   // refused, and an earlier reader's reason is the better one to tell
    QSize stored;        // Header: the size in the file, before the turn
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    QImage picture;   // Picture
    std::string icc;  // the profile of the picture's colours; empty: sRGB

    static Opened Refuse(QString why, bool final = false) {
        Opened o;
        o.why = std::move(why);
        o.final = final;
        return o;
    }
    static Opened Refuse(const std::string& why, bool final = false) {
        return Refuse(QString::fromStdString(why), final);
    }
};

// One format's reader. A reader is kept from file to file by its imaging object (so it may keep
// its decoder and buffers), and is used by one thread at a time.
class PictureReader {
  public:
    virtual ~PictureReader() = default;
    virtual Opened Open(const ReadRequest& request) = 0;
    // The picture whose header Open read, at the smallest size the format offers that covers
    // atLeast (as stored; in full when atLeast is not valid), into `into` (reused when it has the
    // size and nobody else holds it). False with the reason in why.
    virtual bool Decode(QSize /*atLeast*/, QImage& /*into*/, std::string& why) {
        why = "the picture was not opened";
        return false;
    }
    // Whether another reader may decode the file this one refused into a picture of size out
    // within the budget (a JPEG's coefficients count whoever decodes it); why not, when not.
    virtual bool Affordable(QSize /*out*/, std::string& /*why*/) const { return true; }
    virtual void SetCancel(const std::atomic<bool>* /*cancel*/) {}
    // Large buffers given back.
    virtual void Release() {}
};

// What the readers share with their imaging object.
struct ReaderTools {
    DecodeBudget& budget;
    std::vector<unsigned char>& bytes;  // a file read whole, kept until the next file
    QImage& buffer;                     // full-size decodes, kept from picture to picture
};

// The Qt reader a file's signature names ("jpeg", "png", "gif", "bmp", "tiff"); empty for none.
QByteArray QtFormatOf(const QByteArray& head);

// Opens path (its native bytes) for reading into device, or answers why it cannot. Only a regular
// file is opened, and never in a way that could wait for a FIFO's writer or a device.
QString OpenPictureFile(const std::string& path, QFile& device);

struct FurtherFormats;

// For the further library's readers, which take whole files: the library's decoders, the file read
// into tools.bytes; nullptr with the refusal (final) when this build has no decoder for name
// ("WebP", ...) or the file cannot be read.
const FurtherFormats* ReadForFurther(const char* name, const ReadRequest& request,
                                     ReaderTools& tools, Opened& refusal);
// The whole file decoded by one of the further library's decoders of whole pictures (HEIF, AVIF,
// JPEG XL), which cannot be stopped midway: a cancel is looked at once the size is known.
using WholeDecoder = decltype(&DecodeHeif);
Opened DecodeWhole(const ReadRequest& request, ReaderTools& tools, WholeDecoder decoder);

// Whether a file's first bytes are of the further formats' kind.
bool HeadIs(const QByteArray& head, FileKind kind);
// A reader's maker, for its format's row.
template <typename Reader>
std::unique_ptr<PictureReader> MakeReader(ReaderTools& tools) {
    return std::make_unique<Reader>(tools);
}

// A format: which files it takes, and its reader. Each reader's file defines its format's row;
// the factory (reader_set.cpp) lists them.
struct ReaderKind {
    bool (*takes)(const QString& path, const QByteArray& head);
    std::unique_ptr<PictureReader> (*make)(ReaderTools& tools);
    bool qtAfter;  // Qt's reader is offered the file when this one cannot read it
    bool raw;      // the format may keep its pixels as they are (its files are larger)
};

// One reader of every format, and the order a file is offered to them.
class ReaderSet {
  public:
    explicit ReaderSet(ReaderTools tools);
    ~ReaderSet();

    // The readers of a file, in the order they are offered it: chosen once, by its first bytes
    // and, for Targa (which has no signature), its name. Qt's reader comes last where it serves.
    std::vector<PictureReader*> For(const QString& path, const QByteArray& head);
    // The most a picture within the budget takes on disk as this file's format keeps it.
    qint64 MaxFileBytes(const QString& path, const QByteArray& head) const;

    void SetCancel(const std::atomic<bool>* cancel);
    void Release();

  private:
    std::vector<std::unique_ptr<PictureReader>> readers_;  // one per format, in the list's order
    std::unique_ptr<PictureReader> qt_;
};

}  // namespace korvane::imaging
