#pragma once

namespace ek {

class DataSet;

// Takes and gives back the cross-workstation lock of a dataset's current row. Installed on a
// connection; a dataset calls it when a row goes into edit or is deleted, and when that ends.
class RecordLocker
{
  public:
    virtual ~RecordLocker() = default;
    // Raises an error when someone else holds the row; otherwise records the lock it took with
    // dataset.setLockName(). Called only for datasets that make locks and have a UniqueKey field.
    virtual void acquire(DataSet& dataset) = 0;
    // Gives back the lock named by dataset.lockName(); called only when that is not empty. Inside a
    // transaction the lock may be kept until the transaction ends.
    virtual void release(DataSet& dataset) = 0;
    // Called by the connection once its outermost transaction has committed or rolled back (also when
    // the commit failed and was rolled back). Never raises.
    virtual void transactionEnded(bool committed) { (void)committed; }
};

} // namespace ek
