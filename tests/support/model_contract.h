#pragma once
// List models under Qt's model checker: while a ModelContract lives, every change of the model
// (resets, inserted and removed rows, changed data) is checked against the rules views rely on,
// and a breach fails the running test. readAll() reads every named role of every row, and the
// row past the end, which must be empty.
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

class ModelContract
{
public:
    explicit ModelContract(QAbstractItemModel *model)
        : m_model(model),
          m_tester(std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest))
    {
    }

    // False (with a warning naming the row and role) when a row past the end answers a role.
    bool readAll() const
    {
        const QHash<int, QByteArray> roles = m_model->roleNames();
        const int rows = m_model->rowCount();
        for (int r = 0; r < rows; ++r)
            for (auto it = roles.cbegin(); it != roles.cend(); ++it)
                (void)m_model->data(m_model->index(r, 0), it.key());
        for (auto it = roles.cbegin(); it != roles.cend(); ++it)
            if (m_model->data(m_model->index(rows, 0), it.key()).isValid()) {
                qWarning("row %d past the end answers role %s", rows, it.value().constData());
                return false;
            }
        return true;
    }

private:
    QAbstractItemModel *m_model;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
