// A material as a run holds it: the contents of a material file (read in
// report/MaterialFile.h), read once at the run's edge and carried by the cases'
// texts beside the path that names it, so that no case opens the file again.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "solver/MeltLaw.h"
#include "solver/MeltParameters.h"

namespace tarnivel {

class MeltTable;

// The rheometer data's range a fitted law stands on.
struct FitRange {
  double shearRateMin = 0;  // 1/s
  double shearRateMax = 0;  // 1/s
  std::optional<double> temperatureMinC;
  std::optional<double> temperatureMaxC;
};

// The fitted parameters' keys and their covariance and correlation matrices
// (row by row, each parameter in its own unit), also of the [fit] table.
struct FitCovariance {
  std::vector<std::string> parameters;
  std::vector<double> covariance;
  std::vector<double> correlation;
};

struct Material {
  std::string name;
  MeltLaw law;
  std::optional<FitRange> fit;
  std::optional<FitCovariance> fitCovariance;  // only beside `fit`
  // Optional properties (solver/MeltParameters.h's kMaterialPropertyKeys):
  // the density in g/cm3 replaces parameter 20 (Rho).
  std::optional<double> density;              // g/cm3
  std::optional<double> heatCapacity;         // J/(kg K)
  std::optional<double> thermalConductivity;  // W/(m K)
  // The digest of the file's bytes (report/MaterialFile.h's MaterialDigest),
  // by which a data file that names the material sees whether it changed.
  std::string digest;
};

// The member of Material that holds `property`.
constexpr std::optional<double> Material::*PropertyMember(MaterialProperty property) {
  switch (property) {
    case MaterialProperty::Density:
      return &Material::density;
    case MaterialProperty::HeatCapacity:
      return &Material::heatCapacity;
    case MaterialProperty::ThermalConductivity:
      return &Material::thermalConductivity;
  }
  return &Material::density;
}

// A material read for a run, with its law's table (Cross and Carreau-Yasuda)
// built the first time a case needs it and shared by every case after: a
// study of many temperatures or cases of one material builds it once.
class ResolvedMaterial {
 public:
  explicit ResolvedMaterial(Material material) : material_(std::move(material)) {}
  // A material whose law shares another's table: one that differs from it
  // only in the scales of the table's reduced units (eta0, lambda) or in its
  // temperature shift.
  ResolvedMaterial(Material material, std::shared_ptr<const MeltTable> table)
      : material_(std::move(material)), table_(std::move(table)) {}

  const Material& material() const { return material_; }
  const MeltLaw& law() const { return material_.law; }
  // Null for a law without a table; throws FloatingPointFault as building it
  // does (then every case that asks fails alike, as it would on its own).
  std::shared_ptr<const MeltTable> Table() const;

 private:
  Material material_;
  mutable std::mutex mutex_;
  mutable std::shared_ptr<const MeltTable> table_;
};

// The material files of a run by their paths as the texts name them, each
// read once: the material, or the reason the file cannot be used (the
// reader's message, naming the file).  Immutable once the cases run, so that
// the worker threads share it.
class MaterialFiles {
 public:
  struct Entry {
    std::shared_ptr<const ResolvedMaterial> material;  // null when the file cannot be used
    std::string problem;
  };

  const Entry* Find(const std::string& path) const {
    const auto found = byPath_.find(path);
    return found == byPath_.end() ? nullptr : &found->second;
  }
  void Add(const std::string& path, Entry entry) { byPath_.insert_or_assign(path, std::move(entry)); }

 private:
  std::map<std::string, Entry> byPath_;
};

}  // namespace tarnivel
