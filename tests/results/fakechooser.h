#pragma once

#include "mailtrawl/engine/filechooser.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

namespace trawl::test {

// A file dialog whose user picks `chosen`, or cancels when it is empty.
class FakeChooser final : public FileChooser
{
public:
    bool show(FileChoice &choice) override
    {
        shown.append(choice);
        choice.confirmed = chosen.has_value();
        if (chosen) {
            if (chosenFilter)
                choice.filterIndex = *chosenFilter;
            choice.fileName = *chosen;
            choice.fileTitle = QFileInfo(*chosen).fileName();
        }
        return choice.confirmed;
    }

    std::optional<QString> chosen;
    std::optional<int> chosenFilter; // the dialog's filter the user picked, 1-based
    QList<FileChoice> shown;
};

} // namespace trawl::test
