#pragma once

// The picture a document plug-in hands out for the organisation's logo
// (IDocPlugIn::GetLogoPicture): whoever holds the form assigns the logo to
// it, and it places the logo on the form and in the form's report. It
// belongs to the plug-in, beside its form; a form that is gone takes nothing.

#include "documents/DocFrameU.h"

#include <QImage>
#include <QPointer>

namespace harkel {

class TOrganizationLogo {
public:
    explicit TOrganizationLogo(TfrmDoc *Form) : FForm(Form) {}

    void Assign(const QImage &Logo)
    {
        if (FForm)
            FForm->SetOrganizationLogo(Logo);
    }
    QImage Image() const { return FForm ? FForm->OrganizationLogo() : QImage(); }

private:
    QPointer<TfrmDoc> FForm;
};

} // namespace harkel
