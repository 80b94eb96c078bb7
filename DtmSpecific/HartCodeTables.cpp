// The HART standard code tables as data (see HartCodeTables.h for the key scheme).
#include "DtmSpecific/HartCodeTables.h"

namespace hart_code_tables {
namespace {

// rosemount_model_code (35 entries).
constexpr ParameterTableEntry kRosemountModelCodesEntries[] = {
    {1, L"pressure_3051", L""}, {2, L"temperature_3044", L""}, {3, L"pressure_1151s", L""},
    {4, L"mag_flow_8712", L""}, {5, L"pressure_2001", L""}, {6, L"pressure_3051c", L""}, {11, L"pressure_3001l", L""},
    {12, L"mag_flow_8712H", L""}, {13, L"temperature_3044C", L""}, {14, L"pressure_3001c", L""},
    {15, L"pressure_3051clp", L""}, {16, L"vortex_flow_8800", L""}, {17, L"htg_3201", L""},
    {18, L"pressure_1152s", L""}, {19, L"htg_3202", L""}, {20, L"pressure_3001s", L""}, {21, L"multi_3095FT", L""},
    {22, L"mv_3095", L""}, {23, L"temperature_544", L""}, {24, L"temperature_644", L""},
    {25, L"temperature_3144", L""}, {26, L"temperature_3244", L""}, {27, L"level_3700", L""},
    {28, L"level_3750", L""}, {29, L"TRI_LOOP", L""}, {30, L"c_3095", L""}, {31, L"mm_3095", L""},
    {32, L"tank_3701", L""}, {33, L"level_3300", L""}, {34, L"asu_3702", L""}, {35, L"pressure_2088s", L""},
    {36, L"probar", L""}, {37, L"massprobar", L""}, {38, L"prov", L""}, {39, L"pressure_2090s", L""},
};

// rosemount_analytical_model_code (8 entries).
constexpr ParameterTableEntry kRosemountAnalyticalModelCodesEntries[] = {
    {6, L"ph_1181", L""}, {7, L"conductivity_1181", L""}, {10, L"ph_1054", L""}, {11, L"conductivity_1054", L""},
    {20, L"ph_3081", L""}, {21, L"c_3081", L""}, {80, L"ph_orp_54", L""}, {81, L"c_54", L""},
};

// kayray_model_code (3 entries).
constexpr ParameterTableEntry kKayrayModelCodesEntries[] = {
    {8, L"level_4050", L""}, {9, L"density_3680", L""}, {15, L"steam_quality_3280", L""},
};

// micro_motion_model_code (4 entries).
constexpr ParameterTableEntry kMicroMotionModelCodesEntries[] = {
    {7, L"mass_flow_9712", L""}, {20, L"mass_flow_9720", L""}, {21, L"mass_flow_9739", L""},
    {30, L"mass_flow_9701", L""},
};

// units_code (165 entries).
constexpr ParameterTableEntry kUnitsCodesEntries[] = {
    {32, L"degC", L"degrees_celsius_help"}, {33, L"degF", L"degF_help"}, {34, L"degR", L"degR_help"},
    {35, L"Kelvin", L"Kelvin_help"}, {1, L"InH2O", L"inches_of_water_68_degrees_F_help"}, {2, L"InHg", L"InHg_help"},
    {3, L"FtH2O", L"FtH2O_help"}, {4, L"mmH2O", L"mmH2O_help"}, {5, L"mmHg", L"mmHg_help"}, {6, L"psi", L"psi_help"},
    {7, L"bar", L"bars_help"}, {8, L"mbar", L"mbar_help"}, {9, L"g_SqCm", L"g_SqCm_help"},
    {10, L"kg_SqCm", L"kg_SqCm_help"}, {11, L"PA", L"PA_help"}, {12, L"kPA", L"kPA_help"},
    {13, L"torr", L"torr_help"}, {14, L"ATM", L"ATM_help"}, {237, L"mega_pascals", L"mega_pascals_help"},
    {238, L"in_H2O_4_degrees_C", L"in_H2O_4_degrees_C_help"},
    {239, L"mm_H2O_4_degrees_C", L"mm_H2O_4_degrees_C_help"}, {15, L"CuFt_min", L"CuFt_min_help"},
    {16, L"gal_min", L"gal_min_help"}, {17, L"l_min", L"l_min_help"}, {18, L"ImpGal_min", L"ImpGal_min_help"},
    {19, L"CuMtr_hr", L"CuMtr_hr_help"}, {22, L"gal_s", L"gal_s_help"},
    {23, L"MillionGal_day", L"MillionGal_day_help"}, {24, L"l_s", L"l_s_help"}, {25, L"MilL_day", L"MilL_day_help"},
    {26, L"CuFt_s", L"CuFt_s_help"}, {27, L"CuFt_day", L"CuFt_day_help"}, {28, L"CuMtr_s", L"CuMtr_s_help"},
    {29, L"CuMtr_day", L"CuMtr_day_help"}, {30, L"ImpGal_hr", L"ImpGal_hr_help"},
    {31, L"ImpGal_day", L"ImpGal_day_help"},
    {121, L"normal_cubic_meter_per_hour", L"normal_cubic_meter_per_hour_help"},
    {122, L"normal_liter_per_hour", L"normal_liter_per_hour_help"},
    {123, L"standard_cubic_feet_per_minute", L"standard_cubic_feet_per_minute_help"},
    {130, L"CuFt_hr", L"CuFt_hr_help"}, {131, L"CuMtr_min", L"CuMtr_min_help"}, {132, L"bbl_s", L"bbl_s_help"},
    {133, L"bbl_min", L"bbl_min_help"}, {134, L"bbl_hr", L"bbl_hr_help"}, {135, L"bbl_day", L"bbl_day_help"},
    {136, L"gal_hr", L"gal_hr_help"}, {137, L"ImpGal_s", L"ImpGal_s_help"}, {138, L"l_hr", L"l_hr_help"},
    {235, L"gallons_per_day", L"gallons_per_day_help"}, {20, L"ft_s", L"ft_s_help"}, {21, L"mtr_s", L"mtr_s_help"},
    {114, L"in_s", L"in_s_help"}, {115, L"in_min", L"in_min_help"}, {116, L"ft_min", L"ft_min_help"},
    {120, L"mtr_hr", L"mtr_hr_help"}, {40, L"gal", L"gal_help"}, {41, L"liter", L"liter_help"},
    {42, L"ImpGal", L"ImpGal_help"}, {43, L"CuMtr", L"CuMtr_help"}, {46, L"bbl", L"bbl_help"},
    {110, L"bush", L"bush_help"}, {111, L"CuYd", L"CuYd_help"}, {112, L"CuFt", L"CuFt_help"},
    {113, L"CuIn", L"CuIn_help"}, {124, L"bbl_liq", L"bbl_liq_help"},
    {166, L"normal_cubic_meter", L"normal_cubic_meter_help"}, {167, L"normal_liter", L"normal_liter_help"},
    {168, L"standard_cubic_feet", L"standard_cubic_feet_help"}, {236, L"hecto_liter", L"hecto_liter_help"},
    {44, L"ft", L"ft_help"}, {45, L"meter", L"meter_help"}, {47, L"in", L"in_help"}, {48, L"cm", L"cm_help"},
    {49, L"mm", L"mm_help"}, {50, L"min", L"min_help"}, {51, L"sec", L"sec_help"}, {52, L"hr", L"hr_help"},
    {53, L"day", L"day_help"}, {60, L"gram", L"gram_help"}, {61, L"kg", L"kg_help"}, {62, L"MetTon", L"MetTon_help"},
    {63, L"lb", L"lb_help"}, {64, L"ShTon", L"ShTon_help"}, {65, L"LTon", L"LTon_help"},
    {125, L"ounce", L"ounce_help"}, {70, L"g_s", L"g_s_help"}, {71, L"g_min", L"g_min_help"},
    {72, L"g_hr", L"g_hr_help"}, {73, L"kg_s", L"kg_s_help"}, {74, L"kg_min", L"kg_min_help"},
    {75, L"kg_hr", L"kg_hr_help"}, {76, L"kg_day", L"kg_day_help"}, {77, L"MetTon_min", L"MetTon_min_help"},
    {78, L"MetTon_hr", L"MetTon_hr_help"}, {79, L"MetTon_day", L"MetTon_day_help"}, {80, L"lb_s", L"lb_s_help"},
    {81, L"lb_min", L"lb_min_help"}, {82, L"lb_hr", L"lb_hr_help"}, {83, L"lb_day", L"lb_day_help"},
    {84, L"ShTon_min", L"ShTon_min_help"}, {85, L"ShTon_hr", L"ShTon_hr_help"}, {86, L"ShTon_day", L"ShTon_day_help"},
    {87, L"LTon_hr", L"LTon_hr_help"}, {88, L"LTon_day", L"LTon_day_help"}, {90, L"SGU", L"SGU_help"},
    {91, L"g_CuCm", L"g_CuCm_help"}, {92, L"kg_CuMtr", L"kg_CuMtr_help"}, {93, L"lb_gal", L"lb_gal_help"},
    {94, L"lb_CuFt", L"lb_CuFt_help"}, {95, L"g_ml", L"g_ml_help"}, {96, L"kg_l", L"kg_l_help"},
    {97, L"g_l", L"g_l_help"}, {98, L"lb_CuIn", L"lb_CuIn_help"}, {99, L"ShTon_CuYd", L"ShTon_CuYd_help"},
    {100, L"degTwad", L"degTwad_help"}, {102, L"degBaum_hv", L"degBaum_hv_help"},
    {103, L"degBaum_lt", L"degBaum_lt_help"}, {104, L"degAPI", L"degAPI_help"},
    {54, L"centi_stokes", L"centi_stokes_help"}, {55, L"cpoise", L"cpoise_help"}, {36, L"mV", L"mV_help"},
    {58, L"v", L"v_help"}, {39, L"mA", L"mA_help"}, {37, L"Ohm", L"Ohm_help"}, {163, L"kOhm", L"kOhm_help"},
    {69, L"newton_meter", L"newton_meter_help"}, {89, L"deka_therm", L"deka_therm_help"},
    {126, L"foot_pound_force", L"foot_pound_force_help"}, {128, L"kilo_watt_hour", L"kilo_watt_hour_help"},
    {164, L"mega_joule", L"mega_joule_help"}, {165, L"british_thermal_unit", L"british_thermal_unit_help"},
    {162, L"mega_calorie", L"mega_calorie_help"}, {127, L"kilo_watt", L"kilo_watt_help"},
    {129, L"horsepower", L"horsepower_help"}, {140, L"mega_calorie_per_hour", L"mega_calorie_per_hour_help"},
    {141, L"mega_joule_per_hour", L"mega_joule_per_hour_help"},
    {142, L"british_thermal_unit_per_hour", L"british_thermal_unit_per_hour_help"}, {117, L"deg_s", L"deg_s_help"},
    {118, L"rev_s", L"rev_s_help"}, {119, L"rpm", L"rpm_help"}, {38, L"Hz", L"Hz_help"}, {56, L"uMho", L"uMho_help"},
    {57, L"Percent", L"percent_help"}, {59, L"pH", L"pH_help"}, {66, L"mSiemen_cm", L"mSiemen_cm_help"},
    {67, L"uSiemen_cm", L"uSiemen_cm_help"}, {68, L"newton", L"newton_help"}, {101, L"degBrix", L"degBrix_help"},
    {105, L"Percent_sol_wt", L"Percent_sol_wt_help"}, {106, L"Percent_sol_vol", L"Percent_sol_vol_help"},
    {107, L"degBall", L"degBall_help"}, {108, L"proof_vol", L"proof_vol_help"},
    {109, L"proof_mass", L"proof_mass_help"}, {139, L"parts_per_million", L"parts_per_million_help"},
    {143, L"degrees", L"degrees_help"}, {144, L"radian", L"radian_help"},
    {150, L"percent_StmQual", L"percent_StmQual_help"}, {151, L"Ftin16", L""}, {152, L"CuFt_lb", L"CuFt_lb_help"},
    {153, L"pico_farads", L"pico_farads_help"}, {160, L"Percent_plato", L"Percent_plato_help"},
    {250, L"not_used", L""}, {251, L"none", L""}, {252, L"unknown", L""}, {253, L"special", L""},
};

// transfer_function_code (13 entries).
constexpr ParameterTableEntry kTransferFunctionCodesEntries[] = {
    {0, L"linear", L"linear_help"}, {1, L"square_root", L"square_root_help"},
    {2, L"square_root_to_the_third_power_sup", L"square_root_third_power_help"},
    {3, L"square_root_to_the_fifth_power_sup", L"square_root_fifth_power_help"},
    {4, L"special_curve", L"special_curve_help"}, {5, L"square", L"square_help"},
    {231, L"square_root_plus_special_curve", L"square_root_plus_special_curve_help"},
    {232, L"square_root_to_the_third_power_plus_special_curve", L"square_root_third_power_plus_special_curve_help"},
    {233, L"square_root_to_the_fifth_power_plus_special_curve", L"square_root_fifth_power_plus_special_curve_help"},
    {250, L"not_used", L""}, {251, L"none", L""}, {252, L"unknown", L""}, {253, L"special", L""},
};

// material_code (46 entries).
constexpr ParameterTableEntry kMaterialCodesEntries[] = {
    {0, L"carbon_steel", L"carbon_steel_help"}, {1, L"stainless_steel_304", L"stainless_steel_304_help"},
    {2, L"stainless_steel_316", L"stainless_steel_316_help"}, {3, L"hastelloy_c", L"hastelloy_c_help"},
    {4, L"monel", L"monel_help"}, {5, L"tantalum", L"tantalum_help"}, {6, L"titanium", L"titanium_help"},
    {7, L"pt_ir", L"platinum_iridium_help"}, {8, L"alloy_20", L"alloy_20_help"},
    {9, L"co_cr_ni", L"cobalt_chromium_nickel_help"}, {10, L"ptfe", L"ptfe_teflon_help"},
    {11, L"vito", L"viton_help"}, {12, L"buna_n", L"buna_n_help"}, {13, L"ethyl_prop", L"ethyl_prop_help"},
    {14, L"urethane", L"urethane_help"}, {15, L"gold_monel", L"gold_monel_help"}, {16, L"tefzel", L"tefzel_help"},
    {17, L"ryton", L"ryton_help"}, {18, L"ceramic", L"ceramic_help"},
    {19, L"stainless_steel_316l_sup", L"stainless_steel_316l_help"}, {20, L"pvc", L"pvc_help"},
    {21, L"nitrile_rubber", L"nitrile_rubber_help"}, {22, L"kalrez", L"kalrez_help"},
    {23, L"inconel", L"inconel_help"}, {24, L"kynar", L"kynar_help"}, {25, L"aluminium", L"aluminum_help"},
    {26, L"nickel", L"nickel_help"}, {27, L"fep", L"fep_help"},
    {28, L"stainless_steel_316_ti", L"stainless_steel_316_ti_help"}, {30, L"hastelloy_c276", L"hastelloy_c_276_help"},
    {31, L"klinger_c4401", L"klinger_c4401_help"}, {32, L"thermotork", L"thermotork_help"},
    {33, L"grafoil", L"grafoil_help"}, {34, L"ptfe_coated_316l_sst", L"ptfe_coated_316l_sst_help"},
    {35, L"gold_plated_hastelloy_c276", L"gold_plated_hastelloy_c276_help"}, {36, L"ptfe_glass", L"ptfe_glass_help"},
    {37, L"ptfe_graphite", L"ptfe_graphite_help"}, {234, L"PTFE_hastelloy", L"PTFE_hastelloy_help"},
    {235, L"stainless_steel_CF_8M", L"stainless_steel_CF_8M_help"}, {236, L"hastelloy_sst", L"hastelloy_sst_help"},
    {237, L"gold_plated_sst", L"gold_plated_sst_help"}, {239, L"monel_400", L"monel_400_help"},
    {250, L"not_used", L""}, {251, L"none", L""}, {252, L"unknown", L""}, {253, L"special", L""},
};

// alarm_selection_code (7 entries).
constexpr ParameterTableEntry kAlarmSelectionCodesEntries[] = {
    {0, L"high", L"high_help"}, {1, L"low", L"low_help"},
    {239, L"hold_last_output_value", L"hold_last_output_value_help"}, {250, L"not_used", L""}, {251, L"none", L""},
    {252, L"unknown", L""}, {253, L"special", L""},
};

// write_protect_code (6 entries).
constexpr ParameterTableEntry kWriteProtectCodesEntries[] = {
    {0, L"no", L"not_write_protected"}, {1, L"yes", L"write_protected"}, {250, L"not_used", L""}, {251, L"none", L""},
    {252, L"unknown", L""}, {253, L"special", L""},
};

// company_identification_code (117 entries).
constexpr ParameterTableEntry kCompanyIdentificationCodesEntries[] = {
    {1, L"company_identification_code_1_EnumDescr", L""}, {2, L"company_identification_code_2_EnumDescr", L""},
    {3, L"company_identification_code_3_EnumDescr", L""}, {4, L"company_identification_code_4_EnumDescr", L""},
    {5, L"company_identification_code_5_EnumDescr", L""}, {6, L"company_identification_code_6_EnumDescr", L""},
    {7, L"company_identification_code_7_EnumDescr", L""}, {8, L"company_identification_code_8_EnumDescr", L""},
    {9, L"company_identification_code_9_EnumDescr", L""}, {10, L"company_identification_code_10_EnumDescr", L""},
    {11, L"company_identification_code_11_EnumDescr", L""}, {12, L"company_identification_code_12_EnumDescr", L""},
    {13, L"company_identification_code_13_EnumDescr", L""}, {14, L"company_identification_code_14_EnumDescr", L""},
    {15, L"company_identification_code_15_EnumDescr", L""}, {16, L"company_identification_code_16_EnumDescr", L""},
    {17, L"company_identification_code_17_EnumDescr", L""}, {18, L"company_identification_code_18_EnumDescr", L""},
    {19, L"company_identification_code_19_EnumDescr", L""}, {20, L"company_identification_code_20_EnumDescr", L""},
    {21, L"company_identification_code_21_EnumDescr", L""}, {22, L"company_identification_code_22_EnumDescr", L""},
    {23, L"company_identification_code_23_EnumDescr", L""}, {24, L"company_identification_code_24_EnumDescr", L""},
    {25, L"company_identification_code_25_EnumDescr", L""}, {26, L"company_identification_code_26_EnumDescr", L""},
    {27, L"company_identification_code_27_EnumDescr", L""}, {28, L"company_identification_code_28_EnumDescr", L""},
    {29, L"company_identification_code_29_EnumDescr", L""}, {30, L"company_identification_code_30_EnumDescr", L""},
    {31, L"company_identification_code_31_EnumDescr", L""}, {32, L"company_identification_code_32_EnumDescr", L""},
    {33, L"company_identification_code_33_EnumDescr", L""}, {34, L"company_identification_code_34_EnumDescr", L""},
    {35, L"company_identification_code_35_EnumDescr", L""}, {36, L"company_identification_code_36_EnumDescr", L""},
    {37, L"company_identification_code_37_EnumDescr", L""}, {38, L"company_identification_code_38_EnumDescr", L""},
    {39, L"company_identification_code_39_EnumDescr", L""}, {40, L"company_identification_code_40_EnumDescr", L""},
    {41, L"company_identification_code_41_EnumDescr", L""}, {42, L"company_identification_code_42_EnumDescr", L""},
    {43, L"company_identification_code_43_EnumDescr", L""}, {44, L"company_identification_code_44_EnumDescr", L""},
    {45, L"company_identification_code_45_EnumDescr", L""}, {46, L"company_identification_code_46_EnumDescr", L""},
    {47, L"company_identification_code_47_EnumDescr", L""}, {48, L"company_identification_code_48_EnumDescr", L""},
    {49, L"company_identification_code_49_EnumDescr", L""}, {50, L"company_identification_code_50_EnumDescr", L""},
    {51, L"company_identification_code_51_EnumDescr", L""}, {52, L"company_identification_code_52_EnumDescr", L""},
    {53, L"company_identification_code_53_EnumDescr", L""}, {54, L"company_identification_code_54_EnumDescr", L""},
    {55, L"company_identification_code_55_EnumDescr", L""}, {56, L"company_identification_code_56_EnumDescr", L""},
    {57, L"company_identification_code_57_EnumDescr", L""}, {58, L"company_identification_code_58_EnumDescr", L""},
    {59, L"company_identification_code_59_EnumDescr", L""}, {60, L"company_identification_code_60_EnumDescr", L""},
    {61, L"company_identification_code_61_EnumDescr", L""}, {62, L"company_identification_code_62_EnumDescr", L""},
    {63, L"company_identification_code_63_EnumDescr", L""}, {64, L"company_identification_code_64_EnumDescr", L""},
    {65, L"company_identification_code_65_EnumDescr", L""}, {66, L"company_identification_code_66_EnumDescr", L""},
    {67, L"company_identification_code_67_EnumDescr", L""}, {68, L"company_identification_code_68_EnumDescr", L""},
    {69, L"company_identification_code_69_EnumDescr", L""}, {70, L"company_identification_code_70_EnumDescr", L""},
    {71, L"company_identification_code_71_EnumDescr", L""}, {72, L"company_identification_code_72_EnumDescr", L""},
    {73, L"company_identification_code_73_EnumDescr", L""}, {74, L"company_identification_code_74_EnumDescr", L""},
    {75, L"company_identification_code_75_EnumDescr", L""}, {76, L"company_identification_code_76_EnumDescr", L""},
    {77, L"company_identification_code_77_EnumDescr", L""}, {78, L"company_identification_code_78_EnumDescr", L""},
    {79, L"company_identification_code_79_EnumDescr", L""}, {80, L"company_identification_code_80_EnumDescr", L""},
    {81, L"company_identification_code_81_EnumDescr", L""}, {82, L"company_identification_code_82_EnumDescr", L""},
    {83, L"company_identification_code_83_EnumDescr", L""}, {84, L"company_identification_code_84_EnumDescr", L""},
    {85, L"company_identification_code_85_EnumDescr", L""}, {86, L"company_identification_code_86_EnumDescr", L""},
    {87, L"company_identification_code_87_EnumDescr", L""}, {88, L"company_identification_code_88_EnumDescr", L""},
    {89, L"company_identification_code_89_EnumDescr", L""}, {90, L"company_identification_code_90_EnumDescr", L""},
    {91, L"company_identification_code_91_EnumDescr", L""}, {92, L"company_identification_code_92_EnumDescr", L""},
    {93, L"company_identification_code_93_EnumDescr", L""}, {94, L"company_identification_code_94_EnumDescr", L""},
    {95, L"company_identification_code_95_EnumDescr", L""}, {96, L"company_identification_code_96_EnumDescr", L""},
    {97, L"company_identification_code_97_EnumDescr", L""}, {98, L"company_identification_code_98_EnumDescr", L""},
    {99, L"company_identification_code_99_EnumDescr", L""}, {100, L"company_identification_code_100_EnumDescr", L""},
    {101, L"company_identification_code_101_EnumDescr", L""},
    {102, L"company_identification_code_102_EnumDescr", L""},
    {103, L"company_identification_code_103_EnumDescr", L""},
    {104, L"company_identification_code_104_EnumDescr", L""},
    {105, L"company_identification_code_105_EnumDescr", L""},
    {106, L"company_identification_code_106_EnumDescr", L""},
    {107, L"company_identification_code_107_EnumDescr", L""},
    {108, L"company_identification_code_108_EnumDescr", L""},
    {109, L"company_identification_code_109_EnumDescr", L""},
    {110, L"company_identification_code_110_EnumDescr", L""},
    {111, L"company_identification_code_111_EnumDescr", L""},
    {112, L"company_identification_code_112_EnumDescr", L""},
    {113, L"company_identification_code_113_EnumDescr", L""}, {250, L"not_used", L""}, {251, L"none", L""},
    {252, L"unknown", L""}, {253, L"special", L""},
};

// physical_signaling_codes (5 entries).
constexpr ParameterTableEntry kPhysicalSignalingCodesEntries[] = {
    {0, L"bell_202_current", L""}, {1, L"bell_202_voltage", L""}, {2, L"rs_485", L""}, {3, L"rs_232", L"rs_232_help"},
    {6, L"special", L""},
};

// flag_assignment (3 entries).
constexpr ParameterTableEntry kFlagAssignmentsEntries[] = {
    {1, L"Multisens_Dev", L"multi_sensor_fld_dev"}, {2, L"EEPROM_Ctrl", L""}, {4, L"protocol_bridge_device", L""},
};

// operating_mode_code (5 entries).
constexpr ParameterTableEntry kOperatingModeCodesEntries[] = {
    {0, L"normal", L""}, {250, L"not_used", L""}, {251, L"none", L""}, {252, L"unknown", L""}, {253, L"special", L""},
};

// analog_output_numbers_code (4 entries).
constexpr ParameterTableEntry kAnalogOutputNumberCodesEntries[] = {
    {1, L"analog_output_1", L"analog_output_1_help"}, {2, L"analog_output_2", L"analog_output_2_help"},
    {3, L"analog_output_3", L"analog_output_3_help"}, {4, L"analog_output_4", L"analog_output_4_help"},
};

// response_code (1 entry).
constexpr ParameterTableEntry kResponseCodesEntries[] = {{0, L"success", L""}};

// comm_status: the bits 1, 4 and 128 have no entry.
constexpr ParameterTableEntry kCommunicationStatusBitsEntries[] = {
    {2, L"buffer_overflow", L""}, {8, L"longitudinal_parity_error", L""}, {16, L"framing_error", L""},
    {32, L"overrun_error", L""},  {64, L"vertical_parity_error", L""},
};

}  // namespace

// The row array has internal linkage, so this span is the only way other files reach the rows; the
// extern declaration in the header is what gives this const object external linkage. The length is
// taken from the array, so a new row needs no count here. A reset selects code 1, pressure_3051.
// Positions stop matching codes after 6: the codes 7 to 10 have no row, and index 6 holds code 11.
constinit const Entries kRosemountModelCodes = kRosemountModelCodesEntries;
// Model codes are unique only within one list, so a code must be looked up in the list that
// belongs to its device. Code 6 is ph_1181 here but pressure_3051c in kRosemountModelCodes, and
// code 20 is ph_3081 here but pressure_3001s there. The first row, and so the value after a reset,
// is code 6. Codes have wide gaps, for example from 21 to 80, so they cannot serve as indexes.
constinit const Entries kRosemountAnalyticalModelCodes = kRosemountAnalyticalModelCodesEntries;
// With three rows this list leaves most values without a text, and it has no closing rows 250 to
// 253, so there is no "unknown" entry to fall back on. A caller has to handle a code that is not
// found, such as 10. Code 15 shows the overlap between lists: steam_quality_3280 here,
// pressure_3051clp in kRosemountModelCodes. A reset selects code 8, level_4050.
constinit const Entries kKayrayModelCodes = kKayrayModelCodesEntries;
// The rows are 7, 20, 21 and 30, and three lists disagree on code 21: mass_flow_9739 here, c_3081
// in kRosemountAnalyticalModelCodes and multi_3095FT in kRosemountModelCodes. Merging the model
// lists would therefore produce duplicate codes with different texts. A reset selects code 7,
// mass_flow_9712, so a row for a lower code placed in front would change that value.
constinit const Entries kMicroMotionModelCodes = kMicroMotionModelCodesEntries;
// The rows are grouped by kind of quantity, not sorted by code: temperatures 32 to 35 come first,
// then pressures from 1, with 237 to 239 directly after 14. A reset therefore gives 32, degC;
// sorting by code would put 1, InH2O, in front and change it. A lookup has to scan, since a binary
// search needs sorted codes. A few help keys do not follow from the description key: 7 pairs bar
// with bars_help, and 57 pairs Percent with the lower-case percent_help.
constinit const Entries kUnitsCodes = kUnitsCodesEntries;
// Codes 231 to 233 are the codes 1 to 3 combined with the special curve, offset by 230: 2 is the
// root to the third power, and 232 is the same with the curve added. Code 4, special_curve, and
// code 253, special, are separate entries and must not be confused. Help keys have to be read from
// the row, because code 2 has a description key ending in _sup while its help key drops that
// ending. A reset selects 0, linear.
constinit const Entries kTransferFunctionCodes = kTransferFunctionCodesEntries;
// Index and code agree only up to 28. Code 29 has no row, so index 29 holds 30, hastelloy_c276,
// and the next jump is from 37 to 234; using a code as an index would return a wrong material
// without any error. Help keys are written out per row because many cannot be derived: 7 pairs
// pt_ir with platinum_iridium_help, and 25 pairs aluminium with aluminum_help. A reset selects 0,
// carbon_steel.
constinit const Entries kMaterialCodes = kMaterialCodesEntries;
// High and low are 0 and 1, but holding the last output is 239, so the choices are not a dense
// range and a loop from 0 would miss it. The number has a meaning only within this list: 239 is
// also monel_400 among the materials and mm_H2O_4_degrees_C among the units. With high in the
// first row, a reset selects the high alarm; swapping the first two rows would turn that into low.
constinit const Entries kAlarmSelectionCodes = kAlarmSelectionCodesEntries;
// This is not a plain yes or no: the closing codes 250 to 253 are also valid values, so a test for
// non-zero would read 252, unknown, as write protected. Compare with 1 instead. The first row
// makes 0, no, the value after a reset, before a device has said anything. The help keys
// not_write_protected and write_protected carry no _help ending, so they cannot be built from the
// description keys.
constinit const Entries kWriteProtectCodes = kWriteProtectCodesEntries;
// For the codes 1 to 113 the index is the code minus one, so code 113 sits at index 112; index 113
// then holds 250, which ends that relation. There is no row for 0, and a reset selects code 1, a
// real manufacturer code rather than 251, none, or 252, unknown. Keys are stored in full and not
// composed at run time, so the number in a row's key has to be kept equal to its code by hand.
constinit const Entries kCompanyIdentificationCodes = kCompanyIdentificationCodesEntries;
// The parameter ids in the header jump from 201 to 203 at this list, so an id cannot be worked out
// by counting the lists. Here special is code 6, not 253 as in the lists that end with 250 to 253,
// and those closing codes are absent. The codes 4 and 5 have no row, so index 4 holds code 6. Only
// rs_232 has a help key; a reset selects 0, bell_202_current.
constinit const Entries kPhysicalSignalingCodes = kPhysicalSignalingCodesEntries;
// The codes 1, 2 and 4 are single bits, and sums of them have no row: 5, which is 1 plus 4,
// matches no entry when compared as a whole, and neither does 0. A further flag would need the
// next free power of two, 8, since 3 would overlap the first two. The help key of code 1,
// multi_sensor_fld_dev, differs from its description key, and the other two rows have none.
constinit const Entries kFlagAssignments = kFlagAssignmentsEntries;
// Only 0, normal, is a mode of its own; the rest is the closing group 250 to 253, which the units,
// transfer function, material, alarm, write protect and company lists end with as well, in the
// same order. A change to that group has to be repeated in each of these arrays, because the rows
// are copied and not shared. Index 1 already holds code 250. A reset selects normal.
constinit const Entries kOperatingModeCodes = kOperatingModeCodesEntries;
// Numbering starts at 1, so output 1 is at index 0 and output 4 at index 3; there is no row for 0
// and none for "none" or "unknown". A reset therefore always names a real output, analog_output_1.
// A value of 0 or 5 finds no text here.
constinit const Entries kAnalogOutputNumberCodes = kAnalogOutputNumberCodesEntries;
// The single row still becomes a span of length one, so code that walks the lists needs no special
// case. In the array, the outer braces belong to the array and the inner ones to the entry. Only 0
// has a text: any other response code finds nothing in this list, which must not be read as
// success.
constinit const Entries kResponseCodes = kResponseCodesEntries;
// Each code is a mask to be tested against the status, not a value to be compared with it, and
// several rows can apply at once: 72 is 64 plus 8, so it gives both vertical_parity_error and
// longitudinal_parity_error. Together the rows cover 122 (2 + 8 + 16 + 32 + 64). A status of 5
// sets only bits without a row, so it is non-zero and yet yields no text.
constinit const Entries kCommunicationStatusBits = kCommunicationStatusBitsEntries;

}  // namespace hart_code_tables
