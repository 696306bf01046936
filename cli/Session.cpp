#include "Session.h"

#include "core/NetworkManager.h"
#include "platform/Files.h"
#include "platform/OfflineHttpClient.h"
#include "platform/PlainRunLoop.h"
#include "platform/PrintableText.h"
#include "platform/qt/QtHttpClient.h"
#include "platform/qt/QtRunLoop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace velmora::cli {

Session::Session(int &argc, char **argv, Needs needs)
    : needs_(needs), logCapture_([this](std::string_view line) {
          log_.emplace_back(line);
          if (needs_.verbose)
              std::fprintf(stderr, "velmora: %s\n", printableText(line).c_str());
      }),
      locations_(Locations::fromProcessEnvironment()), fileSettings_(locations_.configRoot)
{
    SettingsSystem *settings = &fileSettings_;
    if (needs_.at) {
        // A preview works on copies: the settings in memory, the city list in a folder of its own, so
        // that not even a first start (seeding, its flags) is half written by it.
        overlay_ = std::make_unique<OverlaySettings>(fileSettings_);
        settings = overlay_.get();
        std::string folder = (std::filesystem::temp_directory_path() / "velmora-cli-preview-XXXXXX").string();
        if (mkdtemp(folder.data())) {
            previewDirectory_ = folder;
            std::error_code ignored;
            std::filesystem::copy_file(locations_.dataRoot / "Citys.plist", previewDirectory_ / "Citys.plist", ignored);
        } else {
            // No private folder: a list that cannot be saved anywhere is still shown.
            previewDirectory_.clear();
        }
        locations_.dataRoot = previewDirectory_.empty() ? std::filesystem::path("/nonexistent/velmora-cli-preview")
                                                        : previewDirectory_;
    }
    NetworkManager::Configuration service = NetworkManager::loadConfigurationFromProcessEnvironment(locations_);
    if (needs_.network) {
        application_ = std::make_unique<QCoreApplication>(argc, argv);
        runLoop_ = std::make_unique<QtRunLoop>();
        http_ = std::make_unique<QtHttpClient>(QtHttpClient::Options{
            std::chrono::duration_cast<std::chrono::milliseconds>(needs_.timeout), 4 * 1024 * 1024, service.caFile,
            service.localGateway});
    } else {
        // Nothing to wait for: no event loop, and a request (there should be none) fails at once.
        runLoop_ = std::make_unique<PlainRunLoop>();
        http_ = std::make_unique<OfflineHttpClient>(*runLoop_);
    }
    watched_ = std::make_unique<WatchedHttpClient>(*http_);
    if (needs_.at)
        clock_ = std::make_unique<FixedClock>(*needs_.at);
    else
        clock_ = std::make_unique<SystemClock>();
    platform_.emplace(Platform{*settings, notifications_, *runLoop_, *clock_, random_, location_, *watched_, pictures_,
                               locations_, std::move(service.endpoints)});
}

Session::~Session()
{
    // A settings file that could not be used is said once, whatever the command and without
    // --verbose: where it was moved, or why it was left and nothing could be saved.
    for (const auto &problem : fileSettings_.problems())
        std::fprintf(stderr, "velmora-cli: %s\n", problem.c_str());
    if (!previewDirectory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(previewDirectory_, ignored);
    }
}

bool Session::waitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    if (done())
        return true;
    if (!application_)
        return static_cast<PlainRunLoop &>(*runLoop_).run(done, limit);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}


} // namespace velmora::cli
