/*
 * Creates the device's methods from a table and hands them to the method environment's store.
 * Initialize runs RegisterMethods over the table inside the guard; for each row a factory function
 * makes the object, its text keys and flags are set, and the store takes it last, so it never
 * receives a half-configured method. Until then a unique_ptr owns the object, and afterwards the
 * store does.
 */
#include "DtmSpecific/MethodInitializer.h"

#include <stdexcept>
#include <string>

#include "DeviceModel/DescriptionInitializers.h"
#include "DeviceModel/MethodEnvironment.h"
#include "DeviceModel/MethodStore.h"
#include "DtmSpecific/DeviceMethods.h"
#include "DtmSpecific/InitializerGuard.h"

namespace {

// Gives every method class the same function signature, so that a table row can hold its
// constructor as a plain function pointer.
template <class Method>
std::unique_ptr<CMethodBase> Create(CHARTMethodEnvironment* environment, LONG id, const _bstr_t& name) {
  return std::make_unique<Method>(environment, id, name, L"");
}

// Ids from 20000 (20007 is not used), in the order of registration.
const MethodRegistryRow kRows[] = {
    {20000, L"auto_setup_method", Create<CMethod_auto_setup_method>, true, false, true},
    {20001, L"dmy_input_sig_method", Create<CMethod_dmy_input_sig_method>, true, false, true},
    {20002, L"dmy_drive_sig_method", Create<CMethod_dmy_drive_sig_method>, true, false, true},
    {20003, L"user_data_save_method", Create<CMethod_user_data_save_method>, true, false, true},
    {20004, L"reset_correct_method", Create<CMethod_reset_correct_method>, true, false, true},
    {20005, L"angle_adjust_method", Create<CMethod_angle_adjust_method>, true, false, true},
    {20006, L"manual_adjust_method", Create<CMethod_manual_adjust_method>, true, false, true},
    {20008, L"dp_max_travel_data_clear_method", Create<CMethod_dp_max_travel_data_clear_method>, true, true, true},
    {20009, L"dp_clear_stick_slip_count_method", Create<CMethod_dp_clear_stick_slip_count_method>, true, true, true},
    {20010, L"input_sig_calib_4ma_method", Create<CMethod_input_sig_calib_4ma_method>, true, false, true},
    {20011, L"input_sig_calib_20ma_method", Create<CMethod_input_sig_calib_20ma_method>, true, false, true},
    {20012, L"clear_travel_rate_count_method", Create<CMethod_clear_travel_rate_count_method>, true, true, true},
    {20013, L"pre_read_travel_seg", Create<CMethod_pre_read_travel_seg>, false, false, false},
};

// Joins name and suffix, as in auto_setup_method_Label. The _bstr_t copies the characters before
// the temporary string is destroyed.
_bstr_t Key(const wchar_t* name, const wchar_t* suffix) { return (std::wstring(name) + suffix).c_str(); }

}  // namespace

const std::span<const MethodRegistryRow> kMethodRegistry{kRows};

// A null environment and an environment without a store end in the same exception.
CMethodStore* MethodStoreOf(CHARTMethodEnvironment* environment) {
  if (!environment || !environment->m_pMethodStore) throw std::runtime_error("No Method Store available");
  return environment->m_pMethodStore;
}

// The store is looked up once per row, after the method is built, so an empty table passes without
// a store.
void RegisterMethods(CHARTMethodEnvironment* environment, std::span<const MethodRegistryRow> rows) {
  for (const MethodRegistryRow& row : rows) {
    // Held until the store takes it, so that a failure on the way frees it.
    std::unique_ptr<CMethodBase> method = row.create(environment, row.id, row.name);
    // Only rows with a button text get title mode 1, such as 20008; the others keep the mode they
    // were constructed with.
    if (row.hasButtonText) method->SetTitleMode(1);
    method->SetLabel(Key(row.name, L"_Label"));
    if (row.hasHelp) method->SetHelp(Key(row.name, L"_Help"));
    method->SetShowStartScreen(row.showStartScreen);
    if (row.hasButtonText) method->SetButtonText(Key(row.name, L"_ButtonText"));
    CMethodStore* store = MethodStoreOf(environment);
    IMethod* raw = method.get();
    try {
      store->AddMethod(row.id, raw);
    } catch (...) {
      // If the store already holds this object, the unique_ptr must let go, or the method would be
      // deleted while the store still points to it. Otherwise it keeps ownership and frees the
      // method.
      if (store->FindMethod(row.id) == raw) method.release();  // the store took it before it failed
      throw;
    }
    // AddMethod succeeded, so the store owns the method now.
    method.release();
  }
}

CMethodInitializer::CMethodInitializer(CHARTMethodEnvironment* methodEnvironment)
    : CMethodInitializerBase(methodEnvironment) {}

CMethodInitializer::~CMethodInitializer() = default;

void CMethodInitializer::Initialize() {
  CInitializerGuard guard(CODE_LOCATION(L"CMethodInitializer::Initialize", ".\\DtmSpecific\\MethodInitializer"));
  guard.Run([this] { RegisterMethods(m_pMethodEnvironment, kMethodRegistry); });
  guard.LogFailure();
}
