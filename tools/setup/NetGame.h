// "Net Game": where to host the game window's battle, the game made there,
// and one invitation link per seat to hand on, the player's own marked and
// one button to play it.
//
// Hosting on this computer starts the player's own VXMServer (in the game
// folder, left running for the friends when the launcher ends) unless one
// already answers on the port. It listens on loopback unless the player
// picks one of the computer's own addresses for friends on the LAN. Where
// the dialog says where friends reach it, a server the launcher started can
// be stopped.
#pragma once

#include <QDialog>
#include <QList>
#include <QStringList>

#include "tools/setup/NetSeats.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace vxm::setup {

class TfrmMain;

// The addresses this computer may be reached on, loopback first; link-local
// IPv6 addresses are left out (a link could not name their interface).
QStringList ownAddresses();

class TfrmNetGame : public QDialog {
    Q_OBJECT
public:
    // `armyNames` in player order; `computers` the players the server plays.
    TfrmNetGame(TfrmMain* frmMain, NetGameRequest request, QStringList armyNames, QList<int> computers);

    // The links made, in seat order; empty until the game exists.
    const QStringList& Links() const { return links; }
    int OwnSeat() const { return ownSeat; }
    const NetGameRequest& Request() const { return request; }

    QRadioButton* optLocal;
    QRadioButton* optServer;
    QComboBox* cboAddress;  // where friends reach this computer's server
    QSpinBox* spnPort;
    QLineEdit* txtServer;   // "HOST[:PORT]" of a server elsewhere
    QPushButton* btnCreate;
    QGroupBox* grpLinks;
    QLabel* lblWhere;
    QList<QLineEdit*> txtLinks;
    QList<QPushButton*> btnCopies;
    QList<QLabel*> lblSeats;
    QPushButton* btnPlay;
    QPushButton* btnStopServer; // shown while the launcher's own server runs

public slots:
    void btnCreateClick();
    void btnPlayClick();
    void btnStopServerClick();

private:
    // The local server answering on `port`, started when needed; its key.
    bool EnsureLocalServer(const QString& listen, uint16_t port, std::array<uint8_t, 32>& key, QString& error);
    void ShowLinks(const QString& where);

    TfrmMain* frmMain;
    NetGameRequest request;
    QStringList armyNames;
    QList<int> computers;
    QStringList links;
    int ownSeat = -1;
};

} // namespace vxm::setup
