#pragma once

#include "foundation/save_result.h"

#include <QString>
#include <memory>

class QSaveFile;

// A map's picture copied into the maps folder in two steps: its bytes into a
// temporary file beside the destination, then, once the map's own file is
// written, a rename over the destination. Dropped without Commit it leaves
// the folder as it was, so a map save that is refused or fails takes no
// other map's picture with it. GUI thread.
class PendingPictureCopy
{
public:
    PendingPictureCopy();
    ~PendingPictureCopy();
    PendingPictureCopy(const PendingPictureCopy&) = delete;
    PendingPictureCopy& operator=(const PendingPictureCopy&) = delete;

    // Copies the bytes, dropping what an earlier call prepared; false when
    // they could not be copied. A source that is no file (gone, or the maps
    // folder itself for a new map without a picture) or that is the
    // destination itself needs no copy.
    bool Prepare(const QString& source, const QString& destination);
    // Puts the prepared copy in place; committed when it is there or none was
    // prepared.
    SaveResult Commit();
    const QString& Destination() const { return destination_; }

private:
    std::unique_ptr<QSaveFile> file_;
    QString destination_;
};
