#include "ConsoleSink.h"

#include <utility>

namespace {

class SilentConsole final : public ConsoleSink {
public:
    bool isConsoleVisible() const override { return false; }
    void clearConsole() override {}
    void addToConsole(const QString&) override {}
};

SilentConsole silentConsole;
ConsoleSink* installed = nullptr;
std::function<ConsoleSink*()> maker;

} // namespace

ConsoleSink::~ConsoleSink() = default;

ConsoleSink& ConsoleSink::sharedInstance()
{
    if (!installed && maker) {
        // Taken first: what the maker builds may write to the console too.
        const std::function<ConsoleSink*()> make = std::exchange(maker, nullptr);
        if (ConsoleSink* made = make(); made && !installed)
            installed = made;
    }
    return installed ? *installed : static_cast<ConsoleSink&>(silentConsole);
}

void ConsoleSink::setSharedInstance(ConsoleSink* console)
{
    installed = console;
}

void ConsoleSink::setMaker(std::function<ConsoleSink*()> make)
{
    maker = std::move(make);
}

void ConsoleSink::beginExchange()
{
    ConsoleSink& console = sharedInstance();
    if (!console.isConsoleVisible())
        console.clearConsole();
}
