#include "FormFixture.h"

#include "app/ApplicationSetup.h"
#include "app/PellwickForm.h"

#include <QDir>
#include <QTest>

FormFixture::FormFixture(const QList<SiteRow> &rows, bool showNow) : m_previousDir(QDir::currentPath())
{
    if (!rows.isEmpty())
        RegisterFiles::write(m_dir.path(), rows);
    setUpApplication();
    QDir::setCurrent(m_dir.path());
    m_form = std::make_unique<TPellwickForm>();
    m_form->LogoAddress.clear();
    if (showNow)
        show();
}

FormFixture::~FormFixture()
{
    if (m_form) {
        m_form->close();
        m_form.reset();
    }
    QDir::setCurrent(m_previousDir);
}

void FormFixture::show()
{
    m_form->show();
    QTest::qWait(0);
}

QString FormFixture::filePath(const QString &name) const
{
    return QDir(m_dir.path()).filePath(name);
}

Table *FormFixture::table() const
{
    return m_form->LinkCheckTable;
}
