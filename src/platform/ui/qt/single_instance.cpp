/*
 * Lets one running copy of the program answer the later copies for the same user and machine root.
 * RaiseRunningInstance first tries to connect to the socket named by InstanceName. If a copy
 * answers, it sends "raise" and reports that this copy should end. Otherwise it becomes the
 * listener, and every later "raise" line read by Answer brings the active dialog forward. Server()
 * holds the listener so that StopListening can remove it.
 */
#include "platform/ui/qt/single_instance.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <cstdio>

#include "platform/ui/qt/qt_backend.h"

namespace ui::qt {
namespace {

constexpr int kConnectMs = 1000;
constexpr char kRaise[] = "raise\n";

QPointer<QLocalServer>& Server() {
  // A QPointer clears itself when the server is deleted, so a null value means nothing is
  // listening.
  static QPointer<QLocalServer> server;
  return server;
}

void Answer(QLocalSocket* socket) {
  // One request a line; "raise" is the only one.
  while (socket->canReadLine()) {
    // Only whole lines are read; a partial line waits for the next readyRead.
    QByteArray line = socket->readLine().trimmed();
    if (line == "raise") {
      if (QtBackend* backend = QtBackend::Current()) backend->RaiseActiveDialog();
    }
  }
}

}  // namespace

std::string InstanceName(std::string_view machineRoot) {
  uint64_t hash = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char c : machineRoot) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  char name[64];
  // The uid keeps each user's copies apart. "vidprobe-" plus at most 10 digits, a dash and 16 hex
  // digits fits in the 64 bytes.
  std::snprintf(name, sizeof name, "vidprobe-%u-%016llx", static_cast<unsigned>(getuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

bool RaiseRunningInstance(std::string_view machineRoot) {
  if (QCoreApplication::instance() == nullptr) return false;
  const QString name = QString::fromStdString(InstanceName(machineRoot));
  {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (socket.waitForConnected(kConnectMs)) {
      socket.write(kRaise);
      socket.waitForBytesWritten(kConnectMs);
      socket.disconnectFromServer();
      return true;
    }
  }
  // Any earlier listener of this process goes first, so at most one server is kept in Server().
  StopListening();
  auto* server = new QLocalServer(QCoreApplication::instance());
  server->setSocketOptions(QLocalServer::UserAccessOption);
  // Nobody answered: a socket left behind by a copy that did not end cleanly is in the way.
  if (!server->listen(name)) {
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      delete server;
      return false;
    }
  }
  // Each connection answers on readyRead and deletes itself on disconnect. The immediate Answer
  // call handles lines that arrived before the signal was connected.
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { Answer(socket); });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      Answer(socket);
    }
  });
  Server() = server;
  return false;
}

void StopListening() {
  if (!Server().isNull()) {
    Server()->close();
    delete Server().data();
  }
}

}  // namespace ui::qt
