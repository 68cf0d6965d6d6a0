/*
 * Keeps one table of shared materials by name and converts material fields from and to JSON. A
 * name in the data resolves through the table, so its users share one object, while an inline
 * object makes a new material that is not entered there. Writing a material gives the inline form,
 * so reading it back yields a separate copy.
 */
#include "engine/physics2d/PhysicsMaterial2D.h"

#include <map>

namespace engine {

namespace {
std::map<std::string, std::shared_ptr<PhysicsMaterial2D>>& Registry() {
  static std::map<std::string, std::shared_ptr<PhysicsMaterial2D>> r;
  return r;
}
}  // namespace

void PhysicsMaterial2D::Register(const std::shared_ptr<PhysicsMaterial2D>& m) {
  // Registering a name again replaces the entry; fields already read keep the former material.
  if (m) Registry()[m->name] = m;
}

std::shared_ptr<PhysicsMaterial2D> PhysicsMaterial2D::Find(const std::string& name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : it->second;
}

void FieldTraits<PhysicsMaterial2DRef>::read(PhysicsMaterial2DRef& v, const Json& j, ReadContext& c) {
  if (j.is_null()) {
    v.reset();
    return;
  }
  if (j.is_string()) {
    v = PhysicsMaterial2D::Find(j.get<std::string>());
    if (!v) c.fail("unknown physics material " + j.dump());
    return;
  }
  if (!j.is_object()) c.fail("expected a physics material");
  auto m = std::make_shared<PhysicsMaterial2D>();
  if (auto it = j.find("name"); it != j.end() && it->is_string()) m->name = it->get<std::string>();
  auto number = [&](const char* key, float& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    if (!it->is_number()) c.fail(std::string("expected a number for ") + key);
    out = detail::ReadBoundedFloat(*it, c);
  };
  number("friction", m->friction);
  number("bounciness", m->bounciness);
  v = std::move(m);
}

Json FieldTraits<PhysicsMaterial2DRef>::write(const PhysicsMaterial2DRef& v, WriteContext&) {
  if (!v) return nullptr;
  return Json{{"name", v->name}, {"friction", v->friction}, {"bounciness", v->bounciness}};
}

}  // namespace engine
