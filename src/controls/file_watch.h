#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Watches files for changes, including their replacement by a rename (as editors save) and
/// their removal, by watching their folders too; other files in the folders are no concern.
/// OnChange comes once the files have been quiet for SettleMilliseconds after the last
/// change, so that a set written file by file is seen whole.
class TFileWatch
{
public:
    static constexpr int SettleMilliseconds = 250;

    TFileWatch();
    ~TFileWatch();
    TFileWatch(const TFileWatch &) = delete;
    TFileWatch &operator=(const TFileWatch &) = delete;

    /// Watches these files (replacing the ones watched before); none stops watching.
    void Watch(const std::vector<std::string> &files);
    /// Gives OnChange again after the settling time, for a change that could not be handled.
    void Retry();

    std::function<void()> OnChange;

    struct Native;

private:
    std::unique_ptr<Native> native_;
};
