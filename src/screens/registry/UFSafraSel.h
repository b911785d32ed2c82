#pragma once
// The season list of a crop: open and/or closed seasons, searched by id or code, ordered by code.

#include "screens/registry/UFRegistrySel.h"

class QCheckBox;

class TFSafraSel : public TFRegistrySel {
    Q_OBJECT
public:
    explicit TFSafraSel(QWidget* container);

    QCheckBox* CBAbertas() const { return mAbertas; }
    QCheckBox* CBFechadas() const { return mFechadas; }

protected:
    bool AddPageFollowers(TXSQL& sql) override;

private:
    QCheckBox* mAbertas;
    QCheckBox* mFechadas;
};
