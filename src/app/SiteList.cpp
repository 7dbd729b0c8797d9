#include "app/PellwickForm.h"
#include "register/SiteSchema.h"
#include "widgets/ColumnListBox.h"

#include <QPushButton>

namespace {
// Closes a list's update bracket on every way out, a refused implicit post included.
class UpdateBracket
{
public:
    explicit UpdateBracket(ColumnListBox *list) : m_list(list) { m_list->beginUpdate(); }
    ~UpdateBracket() { m_list->endUpdate(); }
    UpdateBracket(const UpdateBracket &) = delete;
    UpdateBracket &operator=(const UpdateBracket &) = delete;

private:
    ColumnListBox *m_list;
};
} // namespace

// One item per record, in the register's name order. The table ends on the last item's record
// (Show Last Results looks each one up).
void TPellwickForm::LoadSiteList()
{
    {
        UpdateBracket bracket(ColumnListBox1);
        ColumnListBox1->clear();
        LinkCheckTable->first();
        while (!LinkCheckTable->eof()) {
            ColumnListBox1->addItem(0, LinkCheckTable->text(SiteSchema::Name));
            LinkCheckTable->next();
        }
        ColumnListBox1->setItemIndex(0);
    }
    JvXPButton14Click();
    const bool hasSites = ColumnListBox1->count() > 0;
    JvXPButton1->setEnabled(hasSites);
    JvXPButton9->setEnabled(hasSites);
}

void TPellwickForm::ColumnListBox1Click()
{
    JvXPButton2->setEnabled(true);
    const int index = ColumnListBox1->itemIndex();
    if (index >= 0 && index < ColumnListBox1->count())
        LinkCheckTable->findKey(ColumnListBox1->text(index));
}

// Show Last Results: every item takes the result stored with its site.
void TPellwickForm::JvXPButton14Click()
{
    UpdateBracket bracket(ColumnListBox1);
    for (int i = 0; i < ColumnListBox1->count(); ++i) {
        LinkCheckTable->findKey(ColumnListBox1->text(i));
        ColumnListBox1->setImageValue(i, LinkCheckTable->integer(SiteSchema::ImageIndex));
    }
}

// Clear Results: grey pictures only; the stored results stay for Show Last Results.
void TPellwickForm::JvXPButton15Click()
{
    UpdateBracket bracket(ColumnListBox1);
    for (int i = 0; i < ColumnListBox1->count(); ++i)
        ColumnListBox1->setImageValue(i, 0);
}
