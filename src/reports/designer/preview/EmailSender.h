#pragma once

#include "platform/SMTPClient.h"

#include <QObject>

#include <memory>
#include <thread>

// Sends mail off the main thread, one message after the other: a message
// handed over while another is on its way waits its turn. Each outcome is
// signalled on the main thread. Destroying the sender cancels the message
// under way, drops the queued ones and waits for its thread; no outcome is
// signalled after that.
class EmailSender : public QObject {
    Q_OBJECT
public:
    explicit EmailSender(QObject *parent = nullptr);
    ~EmailSender() override;
    EmailSender(const EmailSender &) = delete;
    EmailSender &operator=(const EmailSender &) = delete;

    // Main thread: queues one message.
    void Send(const SMTPSettings &settings, const EmailMessage &message);
    // Messages queued or under way.
    int Pending() const;
    // Main thread: drops the queued messages and stops the one under way,
    // whose outcome is signalled as Cancelled (or as what it came to, when
    // it ended first).
    void Cancel();

signals:
    void Sent(const SMTPClient::Result &result);

private:
    struct Core;
    void Work();
    std::shared_ptr<Core> m_core;
    std::thread m_thread;
};
