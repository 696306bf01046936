#include "PoemKindList.h"

#include "PoemCatalogue.h"
#include "PoemChoice.h"

#include "core/SettingsKeys.h"
#include "platform/Log.h"

#include <algorithm>

namespace velmora {

PoemKindList::PoemKindList(SettingsStore &store, bool isAbove)
    : store_(store)
    , key_(isAbove ? keys::abovePoemKindsArray : keys::bottomPoemKindsArray)
{
}

void PoemKindList::load()
{
    kinds_ = PoemManager::storedKindsOrAll(store_, key_);
}

int PoemKindList::rowCount() const
{
    return static_cast<int>(PoemManager::kindNames().size());
}

const std::string &PoemKindList::title(int row) const
{
    static const std::string none;
    const auto &names = PoemManager::kindNames();
    if (row < 0 || row >= std::ssize(names))
        return none;
    return names[static_cast<std::size_t>(row)];
}

bool PoemKindList::isChecked(int row) const
{
    return std::find(kinds_.begin(), kinds_.end(), row) != kinds_.end();
}

void PoemKindList::toggle(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (const auto found = std::find(kinds_.begin(), kinds_.end(), row); found != kinds_.end())
        kinds_.erase(found);
    else
        kinds_.push_back(row);
    store_.setIntegerArray(key_, kinds_);
    if (!store_.synchronize())
        logLine("could not save the poem kinds under " + key_);
}

} // namespace velmora
