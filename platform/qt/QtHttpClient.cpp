#include "QtHttpClient.h"

#include "platform/Files.h"
#include "platform/Log.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace velmora {

struct QtHttpClient::Exchange {
    HttpClient::Completion completion; // empty once completed or cancelled
    QByteArray body;
    QNetworkReply *reply = nullptr; // until Qt deletes it
    bool overLimit = false;
    bool timedOut = false;
    bool redirectRefused = false; // to another origin
    QString tlsProblem; // why the peer's certificate was refused

    void finish(std::optional<JsonValue> answer)
    {
        if (auto done = std::exchange(completion, nullptr))
            done(std::move(answer));
    }
};

namespace {

// An answer whose status line arrived: an HTTP error status still carries a body worth reading.
// Transport failures (connection, TLS, redirects, proxies, broken framing) do not.
bool isHttpAnswer(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    const auto error = reply.error();
    return error == QNetworkReply::NoError
        || (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError)
        || error == QNetworkReply::ProtocolInvalidOperationError // 400
        || (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// Why a request failed, for the user. `answered` says an HTTP status line arrived (its body was no
// JSON); otherwise the transport failed.
std::string failureFor(const QNetworkReply &reply, bool answered, bool timedOut, bool tooLarge, bool tlsRefused,
                       bool fromGateway)
{
    if (timedOut)
        return "天气服务没有及时回答";
    if (tooLarge)
        return "天气服务的回答过大，无法读取";
    if (tlsRefused)
        return "天气服务的证书不被信任";
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (answered) {
        // The gateway answers 502/504 when the weather source cannot be reached, 503 while it is
        // asked to wait.
        if (status == 503)
            return "天气数据源暂时不接受请求，请稍后再试";
        if (status == 502 || status == 504)
            return fromGateway ? "本地天气网关无法连接天气数据源（Open-Meteo），请检查网络连接" : "天气服务无法取得天气数据";
        return "天气服务的回答无法读取（HTTP " + std::to_string(status) + "）";
    }
    const std::string host = reply.url().host().toStdString();
    switch (reply.error()) {
    case QNetworkReply::ConnectionRefusedError:
        return fromGateway ? "本地天气网关没有运行" : "天气服务 " + host + " 拒绝连接";
    case QNetworkReply::HostNotFoundError:
        return "找不到天气服务 " + host + "，请检查网络连接";
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return "没有网络连接";
    case QNetworkReply::RemoteHostClosedError:
        return "天气服务中断了连接";
    default:
        return "";
    }
}

// For the log: where a request went, never its query (which may carry a key).
QString hostOf(const QUrl &url)
{
    return url.scheme() + QStringLiteral("://") + url.host();
}

// Scheme, host and port (the scheme's default when none is given) are the same.
bool sameOrigin(const QUrl &from, const QUrl &to)
{
    const auto defaultPort = [](const QUrl &url) { return url.scheme() == QStringLiteral("https") ? 443 : 80; };
    return from.scheme() == to.scheme() && from.host().compare(to.host(), Qt::CaseInsensitive) == 0
        && from.port(defaultPort(from)) == to.port(defaultPort(to));
}

// The certificates of an extra authority file; empty, with the reason logged, when there are none.
QList<QSslCertificate> readAuthorities(const std::filesystem::path &file)
{
    const QString path = QString::fromStdString(file.string());
    QString problem;
    QList<QSslCertificate> found;
    std::string error;
    // Read like every stored file: a device or a FIFO in its place is refused, never read or waited on.
    if (const auto bytes = readWholeFile(file, &error); !bytes)
        problem = QString::fromStdString(error);
    else if ((found = QSslCertificate::fromData(QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())), QSsl::Pem))
                 .isEmpty())
        problem = QStringLiteral("no PEM certificate in it");
    if (!problem.isEmpty())
        logLine(QStringLiteral("cannot use the certificate authority file %1 (%2): https peers are verified against the "
                               "system's authorities only")
                    .arg(path, problem)
                    .toStdString());
    return found;
}

} // namespace

QtHttpClient::QtHttpClient(Options options) : options_(std::move(options))
{
    gatewayPoll_.setInterval(std::chrono::milliseconds(50));
    QObject::connect(&gatewayPoll_, &QTimer::timeout, &context_, [this] { checkGateway(); });
    // No disk cache and no cookie jar are set: every answer comes from the service itself.
}

QtHttpClient::~QtHttpClient() = default;

QNetworkAccessManager &QtHttpClient::manager()
{
    // Made for the first request: a window that draws its first page from the cache does not load
    // the network stack's parts before it (nor a run that sends nothing).
    if (!manager_) {
        manager_ = std::make_unique<QNetworkAccessManager>();
        manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    return *manager_;
}

const QList<QSslCertificate> &QtHttpClient::trustedAuthorities()
{
    if (!std::exchange(authoritiesRead_, true) && !options_.caFile.empty()) {
        if (QList<QSslCertificate> extra = readAuthorities(options_.caFile); !extra.isEmpty())
            // Once given a list, Qt no longer adds the system's on demand: they are part of it.
            authorities_ = QSslConfiguration::systemCaCertificates() + extra;
    }
    return authorities_;
}

Token QtHttpClient::get(const std::string &url, const HttpHeaders &headers, Completion completion)
{
    auto exchange = std::make_shared<Exchange>();
    exchange->completion = std::move(completion);

    const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        logLine("request refused: not an http or https address");
        // Completions never run inside get().
        QMetaObject::invokeMethod(&context_, [exchange] { exchange->finish(std::nullopt); }, Qt::QueuedConnection);
        return Token([exchange] { exchange->completion = nullptr; });
    }

    QNetworkRequest request(address);
    for (const auto &[name, value] : headers)
        request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (scheme == QStringLiteral("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (const QList<QSslCertificate> &authorities = trustedAuthorities(); !authorities.isEmpty())
            tls.setCaCertificates(authorities);
        request.setSslConfiguration(tls);
    }

    if (toGateway(address) && !gatewayUp_)
        sendWhenGatewayUp(exchange, request);
    else
        send(exchange, request, toGateway(address));

    return Token([exchange] {
        exchange->completion = nullptr;
        if (QNetworkReply *pending = exchange->reply)
            pending->abort();
    });
}

void QtHttpClient::send(const std::shared_ptr<Exchange> &exchange, const QNetworkRequest &request, bool mayStartGateway)
{
    const QUrl address = request.url();
    QNetworkReply *reply = manager().get(request);
    // Qt stops reading from the socket while this much is waiting for us.
    reply->setReadBufferSize(256 * 1024);
    const auto limit = static_cast<qint64>(options_.maxBodyBytes);

    // The announced length is checked before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, exchange, limit] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            exchange->overLimit = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, exchange, limit] {
        if (exchange->overLimit)
            return;
        // Never more than one byte past the limit: enough to know the body is too large.
        if (!reply->isOpen())
            return;
        const qint64 room = limit + 1 - exchange->body.size();
        exchange->body.append(reply->read(room));
        if (exchange->body.size() > limit) {
            exchange->overLimit = true;
            exchange->body.clear();
            reply->abort();
        }
    });

    // Redirects stay on the origin asked: Qt would send the same headers (the backup endpoint's
    // "apikey") to wherever the answer points, and the query (the primary's "key") goes along too.
    // (The reply's own url() already names the target here: compare with what was asked.)
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, exchange, address](const QUrl &target) {
        if (sameOrigin(address, address.resolved(target))) {
            Q_EMIT reply->redirectAllowed();
            return;
        }
        exchange->redirectRefused = true;
        reply->abort();
    });

    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [exchange](const QList<QSslError> &errors) {
        // Never ignored; kept for the log line.
        if (!errors.isEmpty() && exchange->tlsProblem.isEmpty())
            exchange->tlsProblem = errors.front().errorString();
    });

    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, exchange] {
        exchange->timedOut = true;
        reply->abort();
    });
    deadline->start(options_.timeout);

    QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply, exchange, limit, request, mayStartGateway] {
        reply->deleteLater();
        if (exchange->reply == reply)
            exchange->reply = nullptr;
        if (!exchange->completion)
            return; // cancelled
        if (mayStartGateway && reply->error() == QNetworkReply::ConnectionRefusedError) {
            // The gateway exited after its idle minutes (or was stopped): start it again, once.
            gatewayUp_ = false;
            sendWhenGatewayUp(exchange, request);
            return;
        }
        if (!exchange->overLimit && reply->isOpen())
            exchange->body.append(reply->read(limit + 1 - exchange->body.size()));
        const bool tooLarge = exchange->overLimit || exchange->body.size() > limit;
        const bool answered = isHttpAnswer(*reply);
        if (exchange->timedOut || tooLarge || !answered) {
            logLine(QStringLiteral("request to %1 failed: %2")
                        .arg(hostOf(reply->url()),
                             exchange->timedOut    ? QStringLiteral("time-out")
                             : exchange->redirectRefused ? QStringLiteral("redirected to another host, not followed")
                             : tooLarge            ? QStringLiteral("answer too large")
                             : !exchange->tlsProblem.isEmpty()
                                 ? QStringLiteral("certificate refused (%1)").arg(exchange->tlsProblem)
                                 : QString::number(reply->error()))
                        .toStdString());
            lastFailure_ = failureFor(*reply, false, exchange->timedOut, tooLarge, !exchange->tlsProblem.isEmpty(),
                                      toGateway(reply->url()));
            exchange->finish(std::nullopt);
            return;
        }
        auto answer = JsonValue::parse(std::string_view(exchange->body.constData(), static_cast<std::size_t>(exchange->body.size())));
        exchange->body.clear();
        if (answer)
            lastFailure_.clear();
        else
            lastFailure_ = failureFor(*reply, true, false, false, false, toGateway(reply->url()));
        exchange->finish(std::move(answer));
    });

    exchange->reply = reply;
    QObject::connect(reply, &QObject::destroyed, [exchange, reply] {
        if (exchange->reply == reply)
            exchange->reply = nullptr;
    });
}

void QtHttpClient::sendWhenGatewayUp(const std::shared_ptr<Exchange> &exchange, const QNetworkRequest &request)
{
    waitForGateway([this, exchange, request](const std::string &problem) {
        if (!exchange->completion)
            return; // cancelled meanwhile
        if (!problem.empty()) {
            lastFailure_ = problem;
            exchange->finish(std::nullopt);
            return;
        }
        // Sent once more at most: a gateway that refuses right after it came up is not started again.
        send(exchange, request, false);
    });
}

bool QtHttpClient::toGateway(const QUrl &url) const
{
    return options_.localGateway && url.scheme() == QStringLiteral("http")
        && url.host() == QLatin1String(LocalGateway::host.data(), static_cast<qsizetype>(LocalGateway::host.size()))
        && url.port(80) == options_.localGateway->port;
}

void QtHttpClient::waitForGateway(GatewayWaiter waiter)
{
    gatewayWaiters_.push_back(std::move(waiter));
    if (gatewayPoll_.isActive())
        return; // a start is under way; its end releases every waiter
    const LocalGateway::Start &gateway = *options_.localGateway;
    std::string problem;
    if (!LocalGateway::accepting(gateway.port)) {
        std::error_code ignored;
        const auto self = std::filesystem::read_symlink("/proc/self/exe", ignored);
        LocalGateway::Start start = gateway;
        if (start.program.empty())
            start.program = LocalGateway::findProgram(self, VELMORA_INSTALLED_BINDIR).value_or(std::filesystem::path());
        if (start.program.empty()) {
            problem = "找不到本地天气网关程序 velmora-service";
        } else {
            LocalGateway::Outcome outcome = LocalGateway::start(start);
            if (outcome.problem.empty()) {
                logLine("starting the local weather gateway on port " + std::to_string(gateway.port));
                gatewayStart_ = std::move(outcome.starting);
                gatewayDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                gatewayPoll_.start();
                return;
            }
            problem = outcome.problem;
        }
        logLine(problem);
    } else {
        gatewayUp_ = true;
    }
    // Completions never run inside get().
    QMetaObject::invokeMethod(&context_, [this, problem] { releaseGatewayWaiters(problem); }, Qt::QueuedConnection);
}

void QtHttpClient::checkGateway()
{
    const LocalGateway::Start &gateway = *options_.localGateway;
    if (LocalGateway::accepting(gateway.port)) {
        gatewayPoll_.stop();
        gatewayStart_ = {};
        gatewayUp_ = true;
        releaseGatewayWaiters({});
        return;
    }
    if (std::chrono::steady_clock::now() < gatewayDeadline_)
        return;
    gatewayPoll_.stop();
    gatewayStart_ = {};
    std::string problem = "本地天气网关没有启动";
    if (const std::string last = LocalGateway::lastLogLine(gateway.logFile); !last.empty())
        problem += "：" + last;
    logLine(problem + " (" + gateway.logFile.string() + ")");
    releaseGatewayWaiters(problem);
}

void QtHttpClient::releaseGatewayWaiters(const std::string &problem)
{
    for (auto &waiter : std::exchange(gatewayWaiters_, {}))
        waiter(problem);
}

} // namespace velmora
