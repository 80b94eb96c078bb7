/*
 * Leaves creation of the identification service to the HART base class.
 */
#include "DtmSpecific/MXTDeviceModel.h"

void CMXTDeviceModel::Callback_CreateIdentificationService() { CHARTDeviceModel::Callback_CreateIdentificationService(); }
