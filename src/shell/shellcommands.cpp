#include "shellcommands.h"

#include "aboutbox.h"
#include "commands.h"
#include "commandtable.h"
#include "modal.h"
#include "tipdialog.h"
#include "windowservices.h"

#include "common/constants.h"
#include "common/registry.h"

#include <QCheckBox>

void RegisterShellCommands(const TWindowServices &services)
{
    QWidget *parent = services.mainWidget;
    services.commands->bind(QString::fromLatin1(Cmd::ActTip),
                            [parent] { ShowTipOfTheDay(parent, false); });
    services.commands->bind(QString::fromLatin1(Cmd::actAbout), [parent] {
        TfrmAboutBox box(parent);
        execModal(box);
    });
}

void ShowTipOfTheDay(QWidget *parent, bool startUp)
{
    TTipDialog dialog(parent);
    const bool showAtStartup =
        startUp || ReadUserRegString(QString::fromLatin1(kRegShowTip), QString::fromLatin1(kTrue))
                       == QLatin1String(kTrue);
    dialog.chkShowAtStartup->setChecked(showAtStartup);
    execModal(dialog);
    // A changed start-up box takes effect at the next start; an unchanged one leaves the
    // setting as it was (absent on a first start).
    if (dialog.chkShowAtStartup->isChecked() != showAtStartup)
        WriteUserRegString(QString::fromLatin1(kRegShowTip),
                           QString::fromLatin1(showAtStartup ? kFalse : kTrue));
}
