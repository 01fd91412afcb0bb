#pragma once
// List models under Qt's model checker: while a ModelContract lives, every change of the model
// (resets, inserted and removed rows, changed data) is checked against the rules views rely on,
// and a breach fails the running test. readAll() reads every named role of every row, and the
// row past the end, which must be empty, and checks that the rows a view counted from the
// model's signals are the rows it has (rows that came or went unannounced leave a view wrong,
// and Qt's checker cannot see that).
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

class ModelContract
{
public:
    explicit ModelContract(QAbstractItemModel *model)
        : m_model(model),
          m_tester(std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::QtTest)),
          m_seenRows(model->rowCount())
    {
        const auto top = [](const QModelIndex &parent) { return !parent.isValid(); };
        QObject::connect(model, &QAbstractItemModel::modelReset, &m_watch, [this] { m_seenRows = m_model->rowCount(); });
        QObject::connect(model, &QAbstractItemModel::rowsInserted, &m_watch, [this, top](const QModelIndex &p, int first, int last) {
            if (top(p))
                m_seenRows += last - first + 1;
        });
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, &m_watch, [this, top](const QModelIndex &p, int first, int last) {
            if (top(p))
                m_seenRows -= last - first + 1;
        });
    }

    // False (with a warning) when the rows differ from those the signals announced, or a row
    // past the end answers a role (named with its row).
    bool readAll() const
    {
        const QHash<int, QByteArray> roles = m_model->roleNames();
        const int rows = m_model->rowCount();
        if (rows != m_seenRows) {
            qWarning("the model has %d rows, its signals told a view of %d", rows, m_seenRows);
            return false;
        }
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
    int m_seenRows;
    QObject m_watch; // the row count's connections end with the contract
};
