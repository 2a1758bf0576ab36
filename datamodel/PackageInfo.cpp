/*
 * Stores the three names of a package as strings of its own and copies them from another package.
 */
#include "datamodel/PackageInfo.h"

namespace Tarsk::Audio::Plugin
{

CPackageInfo::CPackageInfo(const char* companyName, const char* packageName, const char* packageSubFolder)
    : m_companyName(companyName), m_packageName(packageName), m_packageSubFolder(packageSubFolder)
{
}

CPackageInfo::CPackageInfo(const CPackageInfo& other)
    : IPackageInfo(), m_companyName(other.m_companyName), m_packageName(other.m_packageName),
      m_packageSubFolder(other.m_packageSubFolder)
{
}

CPackageInfo::~CPackageInfo() = default;

CPackageInfo& CPackageInfo::operator=(const CPackageInfo& other)
{
    Assign(other);
    return *this;
}

// Reads through the interface's getters, so the source can be any IPackageInfo; the assignment
// operator relies on it too.
void CPackageInfo::Assign(const IPackageInfo& other)
{
    m_companyName = other.GetCompanyName();
    m_packageName = other.GetPackageName();
    m_packageSubFolder = other.GetPackageSubFolder();
}

}  // namespace Tarsk::Audio::Plugin
