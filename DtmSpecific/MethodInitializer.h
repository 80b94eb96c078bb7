// The device's method registry as data: one row per device method, in registration order.
// CMethodInitializer (DeviceModel/DescriptionInitializers.h) walks it inside the initializer guard
// and enters every method into the method environment's store:
//   1. the method object of the row's class (environment, id, name, empty label);
//   2. a method with a button text takes its page titles from the button text;
//   3. label key name + "_Label";
//   4. help key name + "_Help", for the rows that have one;
//   5. the start-screen flag;
//   6. button-text key name + "_ButtonText", for the rows that have one;
//   7. the method store takes the method under its id (and enters the name for it).
// A failure ends the registration at its row: the rows before it stay registered.
#pragma once

#include <memory>
#include <span>

#include "DeviceModel/Method.h"

class CHARTMethodEnvironment;
class CMethodStore;

struct MethodRegistryRow {
  LONG id;
  const wchar_t* name;
  std::unique_ptr<CMethodBase> (*create)(CHARTMethodEnvironment* environment, LONG id, const _bstr_t& name);
  bool hasHelp;
  bool hasButtonText;
  bool showStartScreen;
};

extern const std::span<const MethodRegistryRow> kMethodRegistry;

// The environment's method store; std::runtime_error "No Method Store available" without one.
CMethodStore* MethodStoreOf(CHARTMethodEnvironment* environment);

// Registers the rows in order, as CMethodInitializer::Initialize does, without the guard.
void RegisterMethods(CHARTMethodEnvironment* environment, std::span<const MethodRegistryRow> rows);
